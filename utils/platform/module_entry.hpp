// The entry of an add-on module: the loader calls it with the reason code
// (1 process attach, 0 process detach, 2 and 3 thread notifications); false
// on attach refuses the load, and the loader then calls it again with 0 to
// undo what the attach did.
//
//   bool Entry(void* module, unsigned long reason);
//   ORVANE_MODULE_ENTRY(Entry)
//
// On Windows this is DllMain. Natively the module exports the same entry as
// "OrvaneModuleEntry" (kModuleEntrySymbol, of type ModuleEntryFn) and the
// host plays the loader: dlopen, then the entry with 1 and the dlopen handle
// as the module (on false: with 0, then dlclose); to unload, the entry with
// 0, then dlclose. A constructor could not refuse the load, and an entry the
// host calls runs where the sanitizers watch it.
#pragma once

#include "utils/platform/export.hpp"

namespace utils::platform {

constexpr unsigned long kProcessDetach = 0;
constexpr unsigned long kProcessAttach = 1;

constexpr const char* kModuleEntrySymbol = "OrvaneModuleEntry";
using ModuleEntryFn = int (*)(void* module, unsigned long reason, void* reserved);

}  // namespace utils::platform

#if defined(_WIN32)
#define ORVANE_MODULE_ENTRY(entry)                                                            \
  extern "C" int __stdcall DllMain(void* module, unsigned long reason, void* /*reserved*/) { \
    return entry(module, reason) ? 1 : 0;                                                     \
  }
#else
#define ORVANE_MODULE_ENTRY(entry)                                                                         \
  extern "C" ORVANE_EXPORT int OrvaneModuleEntry(void* module, unsigned long reason, void* /*reserved*/) { \
    return entry(module, reason) ? 1 : 0;                                                                  \
  }
#endif
