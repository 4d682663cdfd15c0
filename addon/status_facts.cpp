// What the status section knows and the texts it draws: the facts of every
// present and of the latest swap chain, behind one reader/writer lock (the
// present handler and the swap-chain hook write, the panel reads). No Windows
// headers, so the panel also builds natively.
#include <array>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "addon/status.hpp"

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
};

struct Facts {
  std::shared_mutex lock;
  std::uint64_t presents = 0;
  std::array<PassFacts, kPassCount> passes{};
  DisplayFacts display;
  InjectionFacts injection;
  Logged logged;
};

Facts& Current() {
  static Facts facts;
  return facts;
}

std::string PassText(std::size_t index) {
  Facts& facts = Current();
  const std::shared_lock guard(facts.lock);
  return PassLine(kPassNames[index], StateOf(facts.passes[index], facts.presents));
}

std::string DisplayText() {
  Facts& facts = Current();
  const std::shared_lock guard(facts.lock);
  return DisplayLine(facts.display);
}

std::string InjectionText() {
  Facts& facts = Current();
  const std::shared_lock guard(facts.lock);
  return InjectionLine(facts.injection);
}

Setting* StatusLine(const char* identity, utils::settings::LiveText text) {
  auto* line = new Setting();
  line->kind = SettingKind::WrappedText;
  line->label = identity;
  line->section = kSection;
  line->live_label = std::move(text);
  return line;
}

}  // namespace

std::vector<std::string> NotePresent(const std::array<PassFrame, kPassCount>& pass_frames,
                                     const InjectionFrame& injection_frame) {
  // Texts are built only for lines whose state changed.
  std::vector<std::string> changed;
  Facts& facts = Current();
  const std::unique_lock guard(facts.lock);
  ++facts.presents;
  for (std::size_t i = 0; i < kPassCount; ++i) {
    Note(facts.passes[i], pass_frames[i], facts.presents);
    const PassState state = StateOf(facts.passes[i], facts.presents);
    if (state == facts.logged.passes[i]) continue;
    facts.logged.passes[i] = state;
    changed.push_back(PassLine(kPassNames[i], state));
  }
  if (facts.display != facts.logged.display) {
    facts.logged.display = facts.display;
    changed.push_back(DisplayLine(facts.display));
  }
  Note(facts.injection, injection_frame);
  if (facts.injection != facts.logged.injection) {
    facts.logged.injection = facts.injection;
    changed.push_back(InjectionLine(facts.injection));
  }
  return changed;
}

void NoteDisplay(const DisplayFacts& display) {
  Facts& facts = Current();
  const std::unique_lock guard(facts.lock);
  facts.display = display;
}

utils::settings::SettingList Items() {
  return {
      StatusLine("Output pass", [] { return PassText(0); }),
      StatusLine("Scene pass", [] { return PassText(1); }),
      StatusLine("Display", [] { return DisplayText(); }),
      StatusLine("Settings", [] { return InjectionText(); }),
  };
}

}  // namespace addon::status
