#include "addon/status.hpp"

#include <array>
#include <string>
#include <vector>

#include "addon/shader_table.hpp"
#include "host/binding.hpp"
#include "mods/shader_mod.hpp"
#include "utils/boundary.hpp"
#include "utils/log.hpp"

namespace addon::status {

namespace {

// The shaders of the passes, in the section's order (status_facts.cpp names them).
constexpr std::array<std::uint32_t, kPassCount> kPassHashes = {kOutputShaderHash, kCompositeShaderHash};

bool g_attached = false;

// The frame's flags of a shader, cleared for the next frame.
PassFrame TakePassFrame(std::uint32_t hash) {
  PassFrame frame;
  mods::shader::Shaders().if_contains(hash, [&](const mods::shader::ReplacementShader& shader) {
    frame.matched = shader.activity.matched.exchange(0, std::memory_order_relaxed) != 0;
    frame.replaced = shader.activity.replaced.exchange(0, std::memory_order_relaxed) != 0;
  });
  return frame;
}

InjectionFrame TakeInjectionFrame() {
  mods::shader::InjectionActivity& noted = mods::shader::injection_activity;
  InjectionFrame frame;
  frame.whole = noted.whole.exchange(0, std::memory_order_relaxed) != 0;
  frame.cut_to = noted.cut_to.exchange(0, std::memory_order_relaxed);
  frame.refused = noted.refused.exchange(0, std::memory_order_relaxed) != 0;
  return frame;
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
  // Taken before the facts' lock: draws of the next frame may already note again.
  std::array<PassFrame, kPassCount> pass_frames;
  for (std::size_t i = 0; i < kPassCount; ++i) pass_frames[i] = TakePassFrame(kPassHashes[i]);
  const InjectionFrame injection_frame = TakeInjectionFrame();
  for (const std::string& line : NotePresent(pass_frames, injection_frame)) {
    utils::log::Info(utils::log_text::Line("addon::status::OnPresent", line));
  }
}

}  // namespace addon::status
