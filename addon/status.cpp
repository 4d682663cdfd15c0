#include "addon/status.hpp"

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "addon/shader_table.hpp"
#include "host/binding.hpp"
#include "mods/shader_mod.hpp"
#include "utils/boundary.hpp"
#include "utils/log.hpp"
#include "utils/srw_lock.hpp"

namespace addon::status {

namespace {

namespace st = utils::status;
using utils::settings::Setting;
using utils::settings::SettingKind;

struct Pass {
  std::uint32_t hash;
  const char* name;
};
// Named as the player knows them: the final picture the display gets, and the
// scene's tone mapping and colour that the panel's sliders grade.
constexpr std::array<Pass, 2> kPasses = {{{kOutputShaderHash, "HDR output"}, {kCompositeShaderHash, "Scene grading"}}};

// The states the lines were last logged in: a line is logged when its state
// moves away from this, so the start-up states ("not seen yet") are not.
struct Logged {
  std::array<st::PassState, kPasses.size()> passes{};
  st::DisplayFacts display;
  st::InjectionFacts injection;
};

struct Facts {
  utils::srw_lock lock;  // the present handler and the swap-chain hook write, the panel reads
  std::uint64_t presents = 0;
  std::array<st::PassFacts, kPasses.size()> passes{};
  st::DisplayFacts display;
  st::InjectionFacts injection;
  Logged logged;
};

Facts& Current() {
  static Facts facts;
  return facts;
}

bool g_attached = false;

// The frame's flags of a shader, cleared for the next frame.
st::PassFrame TakePassFrame(std::uint32_t hash) {
  st::PassFrame frame;
  mods::shader::Shaders().if_contains(hash, [&](const mods::shader::ReplacementShader& shader) {
    frame.matched = shader.activity.matched.exchange(0, std::memory_order_relaxed) != 0;
    frame.replaced = shader.activity.replaced.exchange(0, std::memory_order_relaxed) != 0;
  });
  return frame;
}

st::InjectionFrame TakeInjectionFrame() {
  mods::shader::InjectionActivity& noted = mods::shader::injection_activity;
  st::InjectionFrame frame;
  frame.whole = noted.whole.exchange(0, std::memory_order_relaxed) != 0;
  frame.cut_to = noted.cut_to.exchange(0, std::memory_order_relaxed);
  frame.refused = noted.refused.exchange(0, std::memory_order_relaxed) != 0;
  return frame;
}

std::string PassText(std::size_t index) {
  Facts& facts = Current();
  utils::shared_guard guard(facts.lock);
  return st::PassLine(kPasses[index].name, st::StateOf(facts.passes[index], facts.presents));
}

std::string DisplayText() {
  Facts& facts = Current();
  utils::shared_guard guard(facts.lock);
  return st::DisplayLine(facts.display);
}

std::string InjectionText() {
  Facts& facts = Current();
  utils::shared_guard guard(facts.lock);
  return st::InjectionLine(facts.injection);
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

void Attach(unsigned long reason) {
  if (reason == 1) {
    if (g_attached) return;
    g_attached = true;
    host::RegisterEvent<host::event::present>(utils::boundary::Guarded<&OnPresent>);
  } else if (reason == 0) {
    if (!g_attached) return;
    g_attached = false;
    host::UnregisterEvent<host::event::present>(utils::boundary::Guarded<&OnPresent>);
  }
}

void OnPresent(host::command_queue*, host::swap_chain*, const host::rect*, const host::rect*, std::uint32_t,
               const host::rect*) {
  // Taken before the lock: draws of the next frame may already note again.
  std::array<st::PassFrame, kPasses.size()> pass_frames;
  for (std::size_t i = 0; i < kPasses.size(); ++i) pass_frames[i] = TakePassFrame(kPasses[i].hash);
  const st::InjectionFrame injection_frame = TakeInjectionFrame();

  // Texts are built only for lines whose state changed, outside the lock.
  std::vector<std::string> changed;
  {
    Facts& facts = Current();
    utils::exclusive_guard guard(facts.lock);
    ++facts.presents;
    for (std::size_t i = 0; i < kPasses.size(); ++i) {
      st::Note(facts.passes[i], pass_frames[i], facts.presents);
      const st::PassState state = st::StateOf(facts.passes[i], facts.presents);
      if (state == facts.logged.passes[i]) continue;
      facts.logged.passes[i] = state;
      changed.push_back(st::PassLine(kPasses[i].name, state));
    }
    if (facts.display != facts.logged.display) {
      facts.logged.display = facts.display;
      changed.push_back(st::DisplayLine(facts.display));
    }
    st::Note(facts.injection, injection_frame);
    if (facts.injection != facts.logged.injection) {
      facts.logged.injection = facts.injection;
      changed.push_back(st::InjectionLine(facts.injection));
    }
  }
  for (const std::string& line : changed) utils::log::Info(utils::log_text::Line("addon::status::OnPresent", line));
}

void NoteDisplay(const st::DisplayFacts& display) {
  Facts& facts = Current();
  utils::exclusive_guard guard(facts.lock);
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
