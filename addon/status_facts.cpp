// What the status section knows and the texts it draws: the facts of every
// present and of the latest swap chain, behind one reader/writer lock (the
// present handler and the swap-chain hook write, the panel reads). No Windows
// headers, so the panel also builds natively.
#include <array>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "addon/report.hpp"
#include "addon/status.hpp"
#include "utils/settings/settings.hpp"

namespace addon::status {

namespace {

using utils::settings::Setting;
using utils::settings::SettingKind;

// Named as the player knows them: the final picture the display gets, and the
// scene's tone mapping and colour that the panel's sliders grade.
constexpr std::array<const char*, kPassCount> kPassNames = {"HDR output", "Scene grading"};

// The states the lines were last logged in: a line is logged when its state
// moves away from this, so the start-up states ("not seen yet") are not.
struct Logged {
  std::array<PassState, kPassCount> passes{};
  DisplayFacts display;
  InjectionFacts injection;
  Look look = Look::mod;
};

struct Facts {
  std::shared_mutex lock;
  std::uint64_t presents = 0;
  std::array<PassFacts, kPassCount> passes{};
  DisplayFacts display;
  std::string device_api;
  InjectionFacts injection;
  std::optional<PushedBlock> pushed;
  Logged logged;
};

Facts& Current() {
  static Facts facts;
  return facts;
}

// What the block tells the shaders to show: the panel and the preset loads
// write it, on the host's thread that also presents.
Look CurrentLook() {
  if (utils::settings::SelectedPreset() == 0) return Look::off;
  return shader_injection.tone_mapper > 0.0f ? Look::mod : Look::vanilla;
}

// The texts, under the caller's lock.
std::string PassTextOf(const Facts& facts, std::size_t index, Look look) {
  return PassLine(kPassNames[index], StateOf(facts.passes[index], facts.presents), look);
}

std::string PassText(std::size_t index) {
  Facts& facts = Current();
  const Look look = CurrentLook();
  const std::shared_lock guard(facts.lock);
  return PassTextOf(facts, index, look);
}

std::string DisplayText() {
  Facts& facts = Current();
  const std::shared_lock guard(facts.lock);
  return DisplayLine(facts.display);
}

std::string InjectionText() {
  Facts& facts = Current();
  const Look look = CurrentLook();
  const std::shared_lock guard(facts.lock);
  return InjectionLine(facts.injection, look);
}

Setting* StatusLine(const char* identity, utils::settings::LiveText text) {
  auto* line = new Setting();
  line->kind = SettingKind::WrappedText;
  line->label = identity;
  line->section = kSection;
  line->live_label = std::move(text);
  return line;
}

bool& ReportCopied() {
  static bool copied = false;
  return copied;
}

// A press copies; it changes no value, so nothing is saved, and it works
// under preset Off too, where a report is most asked for.
Setting* ReportButton() {
  auto* button = new Setting();
  button->kind = SettingKind::PushButton;
  button->label = "Copy report";
  button->section = kSection;
  button->tooltip = kReportTooltip;
  button->enabled_under_presets_off = true;
  button->on_press = [] {
    ReportCopied() = CopyReport();
    return false;
  };
  return button;
}

Setting* ReportCopiedLine() {
  auto* line = new Setting();
  line->kind = SettingKind::WrappedText;
  line->label = kReportCopiedText;
  line->section = kSection;
  line->visible_when = [] { return ReportCopied(); };
  return line;
}

}  // namespace

std::vector<std::string> NotePresent(const std::array<PassFrame, kPassCount>& pass_frames,
                                     const InjectionFrame& injection_frame) {
  // Texts are built only for lines whose state changed.
  std::vector<std::string> changed;
  Facts& facts = Current();
  const Look look = CurrentLook();
  const std::unique_lock guard(facts.lock);
  ++facts.presents;
  for (std::size_t i = 0; i < kPassCount; ++i) {
    Note(facts.passes[i], pass_frames[i], facts.presents);
    const PassState state = StateOf(facts.passes[i], facts.presents);
    // An active pass reads otherwise under another look.
    const bool look_moved = state == PassState::active && look != facts.logged.look;
    if (state == facts.logged.passes[i] && !look_moved) continue;
    facts.logged.passes[i] = state;
    changed.push_back(PassLine(kPassNames[i], state, look));
  }
  if (facts.display != facts.logged.display) {
    facts.logged.display = facts.display;
    changed.push_back(DisplayLine(facts.display));
  }
  Note(facts.injection, injection_frame);
  const std::uint32_t sent = injection_frame.whole ? kShaderInjectCount : injection_frame.cut_to;
  if (sent != 0) {
    PushedBlock pushed;
    std::memcpy(pushed.values.data(), &shader_injection, sizeof shader_injection);
    pushed.present = facts.presents;
    pushed.sent = sent;
    facts.pushed = pushed;
  }
  const bool look_moved = facts.injection.state == InjectionState::reached && look != facts.logged.look;
  if (facts.injection != facts.logged.injection || look_moved) {
    facts.logged.injection = facts.injection;
    changed.push_back(InjectionLine(facts.injection, look));
  }
  facts.logged.look = look;
  return changed;
}

void NoteDisplay(const DisplayFacts& display) {
  Facts& facts = Current();
  const std::unique_lock guard(facts.lock);
  facts.display = display;
}

void NoteDeviceApi(const char* api_name) {
  Facts& facts = Current();
  const std::unique_lock guard(facts.lock);
  facts.device_api = api_name != nullptr ? api_name : "";
}

utils::settings::SettingList Items() {
  return {
      StatusLine("Output pass", [] { return PassText(0); }),
      StatusLine("Scene pass", [] { return PassText(1); }),
      StatusLine("Display", [] { return DisplayText(); }),
      StatusLine("Settings", [] { return InjectionText(); }),
      ReportButton(),
      ReportCopiedLine(),
  };
}

Snapshot TakeSnapshot() {
  Facts& facts = Current();
  const Look look = CurrentLook();
  const std::shared_lock guard(facts.lock);
  Snapshot snapshot;
  for (std::size_t i = 0; i < kPassCount; ++i) snapshot.lines.push_back(PassTextOf(facts, i, look));
  snapshot.lines.push_back(DisplayLine(facts.display));
  snapshot.lines.push_back(InjectionLine(facts.injection, look));
  snapshot.display = facts.display;
  snapshot.device_api = facts.device_api;
  snapshot.presents = facts.presents;
  snapshot.pushed = facts.pushed;
  return snapshot;
}

}  // namespace addon::status
