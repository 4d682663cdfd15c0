// An add-on of the framework whose draw listener fails: section
// "test-throwing", key "when": "listener" (the listener itself throws) or
// "after" (it asks for work after the draw, which throws once the dispatch
// has issued the draw itself). Either way the game's draw must run exactly
// once and nothing may reach the host.
#include <stdexcept>
#include <string>

#include "host/binding.hpp"
#include "utils/command_action/command_action.hpp"
#include "utils/platform/export.hpp"
#include "utils/platform/module_entry.hpp"
#include "utils/shared/cross_addon.hpp"

extern "C" {
ORVANE_EXPORT const char* NAME = "Orvane throwing listener";
ORVANE_EXPORT const char* DESCRIPTION = "A draw listener that throws";
}

namespace {

namespace action = utils::command_action;

std::string When() {
  char value[32] = {};
  std::size_t size = sizeof value;
  return host::GetConfigValue("test-throwing", "when", value, &size) ? value : "";
}

void FailAfter(action::CommandContext*, void*) { throw std::runtime_error("after failed"); }

void OnDraw(action::CommandContext*, void* user_data, action::CommandResult* result) {
  if (user_data != nullptr) throw std::runtime_error("listener failed");
  result->after = &FailAfter;
}

constexpr action::KindCallbacks kCallbacks = {&OnDraw, nullptr, nullptr, nullptr, nullptr};

bool AttachProcess(void* module) {
  host::OwnModule(module);
  if (host::HostModule() == nullptr || !host::RegisterAddon()) return false;
  action::Attach(1);
  // Any non-null user data tells the listener to throw itself.
  static int throw_in_listener = 1;
  action::PublishListeners(0, action::kind::draw, utils::cross_addon::ModuleIdentity(),
                           When() == "listener" ? &throw_in_listener : nullptr, kCallbacks);
  action::Attach(1);
  return true;
}

bool DetachProcess() {
  host::UnregisterAddonIfHostPresent();
  action::WithdrawListeners(utils::cross_addon::ModuleIdentity());
  action::Attach(0);
  return true;
}

}  // namespace

bool Entry(void* module, unsigned long reason) {
  switch (reason) {
    case utils::platform::kProcessAttach: return AttachProcess(module);
    case utils::platform::kProcessDetach: return DetachProcess();
    default: return true;
  }
}

ORVANE_MODULE_ENTRY(Entry)
