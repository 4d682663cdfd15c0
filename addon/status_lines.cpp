#include "addon/status_lines.hpp"

#include <cmath>
#include <cstdio>

namespace addon::status {

namespace {

constexpr std::uint32_t kDxgiSt2084 = 12;  // DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020
constexpr std::uint32_t kDxgiScRgb = 1;    // DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709

bool Within(std::uint64_t frame, std::uint64_t presents) {
  return frame != 0 && presents >= frame && presents - frame < kActiveFrames;
}

// ", peak N nits"; an output reporting no positive finite peak (inf, nan, 0)
// tells the player nothing, so the line says so instead of "peak inf nits".
std::string PeakText(float nits) {
  if (!(nits > 0.0f)) return ", Windows did not report its peak";
  char text[48];
  std::snprintf(text, sizeof text, ", peak %.0f nits", static_cast<double>(nits));
  return text;
}

}  // namespace

void Note(PassFacts& facts, const PassFrame& frame, std::uint64_t frame_number) {
  if (frame.matched || frame.replaced) facts.last_matched = frame_number;
  if (frame.replaced) facts.last_replaced = frame_number;
}

PassState StateOf(const PassFacts& facts, std::uint64_t presents) {
  if (Within(facts.last_replaced, presents)) return PassState::active;
  if (Within(facts.last_matched, presents)) return PassState::not_replaced;
  if (facts.last_matched != 0) return PassState::idle;
  return presents >= kMissingAfterPresents ? PassState::not_found : PassState::not_seen_yet;
}

std::string PassLine(std::string_view name, PassState state) {
  std::string line(name);
  switch (state) {
    case PassState::not_seen_yet: return line + ": the game has not drawn it yet";
    case PassState::active: return line + ": the mod's version is active";
    case PassState::not_replaced: return line + ": the game draws it, but the mod's version is not in use";
    case PassState::idle:
      return line + ": idle, the game drew it before but not in the last " + std::to_string(kActiveFrames) +
             " frames";
    case PassState::not_found:
      return line + ": not found after " + std::to_string(kMissingAfterPresents) +
             " frames; the game may have been updated, so look for a newer version of the mod";
  }
  return line;
}

DisplayFacts DisplayFromColorSpace(std::uint32_t dxgi_color_space, float max_luminance) {
  // No positive finite peak is kept as 0: a nan would never compare equal, and
  // the unchanged line would be logged again at every present.
  const float peak = max_luminance > 0.0f && std::isfinite(max_luminance) ? max_luminance : 0.0f;
  if (dxgi_color_space == kDxgiSt2084) return {DisplayMode::hdr_pq, peak};
  if (dxgi_color_space == kDxgiScRgb) return {DisplayMode::hdr_scrgb, peak};
  return {DisplayMode::sdr, 0.0f};
}

std::string DisplayLine(const DisplayFacts& facts) {
  switch (facts.mode) {
    case DisplayMode::not_known_yet: return "Display: not known yet, the game has not opened its window";
    case DisplayMode::unknown: return "Display: Windows did not say whether HDR is on";
    case DisplayMode::sdr: return "HDR is off in Windows (SDR): turn it on, then restart the game";
    case DisplayMode::hdr_pq: return "HDR is on in Windows (HDR10)" + PeakText(facts.peak_nits);
    case DisplayMode::hdr_scrgb: return "HDR is on in Windows (scRGB)" + PeakText(facts.peak_nits);
  }
  return {};
}

void Note(InjectionFacts& facts, const InjectionFrame& frame) {
  if (frame.whole) {
    facts = {InjectionState::reached, 0};
  } else if (frame.cut_to != 0) {
    facts = {InjectionState::cut, frame.cut_to};
  } else if (frame.refused) {
    facts = {InjectionState::refused, 0};
  }
}

std::string InjectionLine(const InjectionFacts& facts) {
  switch (facts.state) {
    case InjectionState::waiting: return "Settings: not sent yet, the mod's shaders have not run yet";
    case InjectionState::reached: return "Settings: every slider reaches the mod's shaders";
    case InjectionState::cut:
      return "Settings: only the first " + std::to_string(facts.cut_to) +
             " values reach the mod's shaders, so some sliders do nothing";
    case InjectionState::refused:
      return "Settings: the sliders do not reach the mod's shaders, the game's draws have no room for them";
  }
  return {};
}

}  // namespace addon::status
