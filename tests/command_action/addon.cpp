// A small add-on built from the framework that publishes command-action
// listeners and logs what they receive, for scenarios of the dispatch and of
// the command-list state. It registers with the host as the game add-on
// does, attaches the shader utility and the command-action dispatch, and
// takes its listeners from the host's configuration, section
// "test-listener-<letter>", read before it attaches:
//
//   listen = SPEC;SPEC;...   SPEC is HASH[+HASH...]:MASK:MODE, one listener
//                            (one user datum) published for each hash;
//                            hash 0 listens to every command of the kinds.
//                            MODE: log, after, restore, queue (after and
//                            restore), issue, skip.
//   replace = HASH,...       runtime replacements registered for every device.
//
// Built several times (ORVANE_TEST_LETTER names the copy); copies built with
// ORVANE_TEST_STATE_EVERYTHING=1 turn on the command-list state's switch 0.
// HostsimProbe answers "bound CMD STAGE" with the pipeline State has bound
// there and "targets CMD" with the render targets it captured; "bind CMD
// HANDLE[:MASK]" binds a pipeline over the game's as an add-on of the framework
// does; "attach" attaches the dispatch again.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_addon_entry.hpp"
#include "utils/command_action/command_action.hpp"
#include "utils/log.hpp"
#include "utils/platform/export.hpp"
#include "utils/platform/module_entry.hpp"
#include "utils/shader/shader.hpp"
#include "utils/shared/cross_addon.hpp"
#include "utils/state/state.hpp"

extern "C" {
ORVANE_EXPORT const char* NAME = "Orvane test listener " ORVANE_TEST_LETTER;
ORVANE_EXPORT const char* DESCRIPTION = "Command-action listeners under test";
}

namespace {

namespace action = utils::command_action;
using utils::log_text::Handle;
using utils::log_text::Hash;
using test_addon::Split;

enum class mode { log, after, restore, queue, issue, skip };

struct Listener {
  int number = 0;
  mode how = mode::log;
  std::vector<std::uint32_t> hashes;
  std::uint32_t mask = 0;
};

// Published by address: the records must not move once published.
std::vector<Listener>& Listeners() {
  static std::vector<Listener> listeners;
  return listeners;
}

const std::uint8_t kReplacementCode[] = {'D', 'X', 'B', 'C', 't', 'e', 's', 't'};

std::string Config(const char* key) {
  return test_addon::Config((std::string("test-listener-") + ORVANE_TEST_LETTER).c_str(), key);
}

std::uint32_t Number(const std::string& text) { return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 0)); }

mode ModeOf(const std::string& text) {
  if (text == "after") return mode::after;
  if (text == "restore") return mode::restore;
  if (text == "queue") return mode::queue;
  if (text == "issue") return mode::issue;
  if (text == "skip") return mode::skip;
  return mode::log;
}

const char* KindName(std::uint32_t kind) {
  switch (kind) {
    case action::kind::draw: return "draw";
    case action::kind::draw_indexed: return "draw_indexed";
    case action::kind::dispatch: return "dispatch";
    case action::kind::draw_or_dispatch_indirect: return "indirect";
    case action::kind::dispatch_mesh: return "dispatch_mesh";
  }
  return "?";
}

std::string Who(const Listener& listener) { return std::string(ORVANE_TEST_LETTER) + std::to_string(listener.number); }

// What the context says about the match.
std::string Match(const action::CommandContext& context) {
  std::string s = " hash=" + Hash(context.shader_hash);
  s += context.has_matched_stage ? " stage=" + Hash(context.matched_stage) : std::string(" stage=none");
  const action::Binding& b = context.binding;
  if (!b.valid) return s + " binding=none";
  s += " pipeline=" + Handle(b.pipeline.handle) + " bound=" + Hash(b.bound_stages);
  if (b.details != nullptr) {
    s += " details=" + Handle(b.details->pipeline.handle) + " replacement=" + Handle(b.details->replacement_pipeline.handle);
  } else {
    s += " details=none";
  }
  return s;
}

void OnAfter(action::CommandContext* context, void* argument) {
  const auto* listener = static_cast<const Listener*>(argument);
  const auto* own = static_cast<const Listener*>(context->post_user_data);
  utils::log::Info("test_listener::After(" + Who(*listener) + Match(*context) +
                   (own == listener ? std::string() : std::string(" user data differs")) + ")");
}

void OnRestore(action::CommandContext* context, void* argument) {
  const auto* listener = static_cast<const Listener*>(argument);
  utils::log::Info("test_listener::Restore(" + Who(*listener) + Match(*context) + ")");
}

template <std::uint32_t Kind>
void OnCommand(action::CommandContext* context, void* user_data, action::CommandResult* result) {
  const auto* listener = static_cast<const Listener*>(user_data);
  std::string args;
  if constexpr (Kind == action::kind::draw_or_dispatch_indirect) {
    args = " type=" + std::to_string(static_cast<unsigned>(context->arguments.indirect.type)) +
           " compute_bound=" + (context->arguments.indirect.compute_pipeline_bound ? "1" : "0");
  }
  utils::log::Info("test_listener::OnCommand(" + Who(*listener) + " " + KindName(Kind) + args + Match(*context) +
                   " serial=" + std::to_string(context->command_serial) + ")");
  void* argument = const_cast<Listener*>(listener);
  switch (listener->how) {
    case mode::log: break;
    case mode::after: result->after = &OnAfter; result->argument = argument; break;
    case mode::restore: result->restore = &OnRestore; result->argument = argument; break;
    case mode::queue:
      result->after = &OnAfter;
      result->restore = &OnRestore;
      result->argument = argument;
      break;
    case mode::issue: result->issue = true; break;
    case mode::skip: result->skip = true; break;
  }
}

constexpr action::KindCallbacks kCallbacks = {
    &OnCommand<action::kind::draw>, &OnCommand<action::kind::draw_indexed>, &OnCommand<action::kind::dispatch>,
    &OnCommand<action::kind::draw_or_dispatch_indirect>, &OnCommand<action::kind::dispatch_mesh>};

void ReadListeners() {
  auto& listeners = Listeners();
  const auto specs = Split(Config("listen"), ';');
  listeners.reserve(specs.size());
  for (const std::string& entry : specs) {
    const auto parts = Split(entry, ':');
    if (parts.size() != 3) continue;
    Listener& l = listeners.emplace_back();
    l.number = static_cast<int>(listeners.size());
    for (const auto& h : Split(parts[0], '+')) l.hashes.push_back(Number(h));
    l.mask = Number(parts[1]);
    l.how = ModeOf(parts[2]);
  }
  utils::shader::ReplacementMap replacements;
  for (const auto& h : Split(Config("replace"), ',')) {
    replacements[Number(h)] = {kReplacementCode, sizeof kReplacementCode};
  }
  utils::shader::AddReplacements(std::move(replacements), false, true);
}

void Publish() {
  if (action::Store() == nullptr) return;
  for (Listener& l : Listeners()) {
    for (std::uint32_t hash : l.hashes) {
      action::PublishListeners(hash, l.mask, utils::cross_addon::ModuleIdentity(), &l, kCallbacks);
    }
  }
}

// Listeners are read before anything attaches; the switch too.
void Configure(unsigned long reason) {
  if (reason != utils::platform::kProcessAttach) return;
  ReadListeners();
  utils::state::switches.everything = ORVANE_TEST_STATE_EVERYTHING != 0;
}

// Published once the shader utility has attached, before the dispatch does;
// withdrawn first at detach.
void Publication(unsigned long reason) {
  if (reason == utils::platform::kProcessAttach) Publish();
  else if (reason == utils::platform::kProcessDetach) action::WithdrawListeners(utils::cross_addon::ModuleIdentity());
}

void Announce(unsigned long reason) {
  if (reason == utils::platform::kProcessAttach) {
    utils::log::Info("test_listener attached(" + std::to_string(Listeners().size()) + " listeners)");
  }
}

}  // namespace

extern "C" ORVANE_EXPORT void HostsimProbe(const char* what, void* object, std::uint64_t, const char* arg) {
  const std::string probe = what != nullptr ? what : "";
  if (probe == "bound") {
    auto* cmd = static_cast<host::command_list*>(object);
    const std::uint32_t stage = Number(arg != nullptr ? arg : "0");
    const utils::state::State* state = utils::state::StateOf(cmd);
    const utils::state::PipelineSlot* slot = state != nullptr ? utils::state::BoundSlot(*state, stage) : nullptr;
    std::string text = "stage ";
    text += Hash(stage);
    text += ": ";
    if (slot == nullptr) {
      text += "none";
    } else {
      text += Handle(slot->pipeline.handle);
      text += " stages=";
      text += Hash(slot->stages);
      text += " kind=";
      text += std::to_string(slot->kind);
      text += " serial=";
      text += std::to_string(slot->serial);
    }
    utils::log::Info("test_listener::Probe(" + text + ")");
  } else if (probe == "bind") {
    // A pipeline bound over the game's, the way an add-on of the framework
    // binds one (and notes it on the list's record).
    auto* cmd = static_cast<host::command_list*>(object);
    char* rest = nullptr;
    const host::pipeline pipeline{std::strtoull(arg != nullptr ? arg : "0", &rest, 0)};
    const std::uint32_t stages = rest != nullptr && *rest == ':' ? Number(rest + 1) : host::pipeline_stage::all;
    cmd->bind_pipeline(stages, pipeline);
    utils::state::NoteAddonBind(cmd, stages, pipeline);
  } else if (probe == "targets") {
    const utils::state::State* state = utils::state::StateOf(static_cast<host::command_list*>(object));
    const utils::state::Capture* capture = state != nullptr ? state->capture : nullptr;
    std::string text = "targets: ";
    if (capture == nullptr) {
      text += "no capture";
    } else {
      const utils::state::RenderTargets& t = capture->render_targets;
      text += "count=";
      text += std::to_string(t.count);
      text += " depth=";
      text += std::to_string(t.pass_depth);
      for (std::uint32_t i = 0; i < t.count; ++i) {
        text += ' ';
        text += Handle(t.views[i].handle);
      }
      text += " dsv=";
      text += Handle(t.depth_stencil.handle);
    }
    utils::log::Info("test_listener::Probe(" + text + ")");
  } else if (probe == "attach") {
    action::Attach(utils::platform::kProcessAttach);
  }
}

bool Entry(void* module, unsigned long reason) {
  namespace shader = utils::shader;
  return test_addon::Main(module, reason, {&Configure, &shader::Attach, &Publication, &action::Attach, &Announce},
                          {&Publication, &action::Attach, &shader::Attach, &test_addon::Unregister});
}

ORVANE_MODULE_ENTRY(Entry)
