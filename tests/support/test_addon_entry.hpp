// The entry point of the framework's test add-ons, and how they read their
// configuration. Each add-on lists its steps, attach entries that take the
// host's reason code (1 attach, 0 detach, anything else ignored): the
// framework's own and the add-on's.
//
//   bool Entry(void* module, unsigned long reason) {
//     return test_addon::Main(module, reason, {&Configure, &utils::swapchain::Attach, &Listen},
//                             {&Listen, &test_addon::Unregister, &utils::swapchain::Attach});
//   }
//   ORVANE_MODULE_ENTRY(Entry)
//
// At process attach the module finds its host and registers (the load fails
// without either), then runs the attach steps in order. At process detach it
// runs the detach steps in the order given; Unregister among them is where
// the add-on unregisters from the host. Thread codes go to every attach step.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace test_addon {

using Step = void (*)(unsigned long reason);

bool Main(void* module, unsigned long reason, std::initializer_list<Step> attach, std::initializer_list<Step> detach);

// The detach step that unregisters the add-on from the host (when there is one).
void Unregister(unsigned long reason);

// A value of the host's configuration, empty when absent.
std::string Config(const char* section, const char* key);

// The non-empty parts of text between separators.
std::vector<std::string> Split(const std::string& text, char separator);

}  // namespace test_addon
