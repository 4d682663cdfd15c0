// The dynamic-library entry of a game mod built on the framework: its entry
// (utils/platform/module_entry.hpp) hands the module, the reason and its own
// steps to ModuleEntry.
//
//   int Entry(void* module, unsigned long reason) {
//     return utils::ModuleEntry(module, reason, {&AttachProcess, &DetachProcess, &ThreadNotice});
//   }
//   ORVANE_MODULE_ENTRY(Entry)
//
// (DllMain of a mod that builds for Windows only, like examples/lumen, calls
// it the same way.)
#pragma once

#include "utils/boundary.hpp"
#include "utils/module_exit.hpp"

namespace utils {

struct ModuleSteps {
  bool (*attach)(void* module);          // process attach (1); false fails the load
  void (*detach)();                      // process detach (0)
  void (*thread)(unsigned long reason);  // thread attach and detach (2, 3)
};

// Runs the reason's step and lets nothing leave: an exception in the attach
// (an unknown key in a setting table, memory running out) fails the load, and
// the detach notification the loader sends after a failed attach undoes the
// steps taken, as for any other refused load. After the detach what the
// module's runtime kept goes back: the host may load the add-on again in the
// same process. Returns the entry point's answer (1 TRUE, 0 FALSE).
inline int ModuleEntry(void* module, unsigned long reason, const ModuleSteps& steps) {
  switch (reason) {
    case 1: {
      bool loaded = false;
      return boundary::Run("DllMain", [&] { loaded = steps.attach(module); }) && loaded ? 1 : 0;
    }
    case 0:
      boundary::Run("DllMain", [&] { steps.detach(); });
      ReleaseRuntimeReserves();
      return 1;
    default:
      steps.thread(reason);
      return 1;
  }
}

}  // namespace utils
