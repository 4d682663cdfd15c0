/*
 * Turns per-frame notes about passes, the display and the injected block into facts, and those
 * facts into English text for the player or a report. The Note overloads fold one frame's notes
 * into facts that the caller owns, StateOf judges a pass's facts against the present count, and
 * the text functions map a state or mode to words. No mutable state lives here, so a result
 * depends on its arguments alone. Frame numbers and present counts must come from the same
 * counter, or the ages computed from them mean nothing.
 */
#include "addon/status_lines.hpp"

#include <cmath>
#include <cstdio>

namespace addon::status {

namespace {

constexpr std::uint32_t kDxgiSt2084 = 12;  // DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020
constexpr std::uint32_t kDxgiScRgb = 1;    // DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709

// The order test comes before the subtraction because unsigned values would wrap. With frame 100
// it holds for presents 100 to 159 and fails at 160.
bool Within(std::uint64_t frame, std::uint64_t presents) {
  return frame != 0 && presents >= frame && presents - frame < kActiveFrames;
}

// ", peak N nits"; an output reporting no positive finite peak (inf, nan, 0)
// tells the player nothing, so the line says so instead of "peak inf nits".
std::string PeakText(float nits) {
  // Written as a negation so that nan, which fails every comparison, lands here too. Infinity
  // would pass; DisplayFromColorSpace has already stored it as 0.
  if (!(nits > 0.0f)) return ", Windows did not report its peak";
  char text[48];
  std::snprintf(text, sizeof text, ", peak %.0f nits", static_cast<double>(nits));
  return text;
}

}  // namespace

void Note(PassFacts& facts, const PassFrame& frame, std::uint64_t frame_number) {
  // A replaced draw counts as matched even when matched is unset, so StateOf never sees a
  // replacement without a match. A frame with neither changes nothing, which lets the facts age.
  if (frame.matched || frame.replaced) facts.last_matched = frame_number;
  if (frame.replaced) facts.last_replaced = frame_number;
}

PassState StateOf(const PassFacts& facts, std::uint64_t presents) {
  // The replacement is tested first, since a replaced pass is also a matched one. With
  // last_replaced 100 and last_matched 150, present 155 gives active, 170 gives not_replaced and
  // 210 gives idle.
  if (Within(facts.last_replaced, presents)) return PassState::active;
  if (Within(facts.last_matched, presents)) return PassState::not_replaced;
  if (facts.last_matched != 0) return PassState::idle;
  // Only a pass that was never matched gets here: 299 presents still give not_seen_yet, 300 give
  // not_found.
  return presents >= kMissingAfterPresents ? PassState::not_found : PassState::not_seen_yet;
}

std::string PassLine(std::string_view name, PassState state, Look look) {
  std::string line(name);
  switch (state) {
    case PassState::not_seen_yet: return line + ": the game has not drawn it yet";
    case PassState::active:
      switch (look) {
        case Look::mod: return line + ": the mod's version is active";
        case Look::vanilla:
          return line + ": the mod's version is active, set to show the game's own look (Tone Mapper Vanilla)";
        case Look::off: return line + ": the mod's version is active, set to show the game's own look (preset Off)";
      }
      // Stops a look outside the enumerators from falling through to the not_replaced text.
      return line;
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
  if (dxgi_color_space == kDxgiSt2084) return {DisplayMode::hdr_pq, peak, dxgi_color_space};
  if (dxgi_color_space == kDxgiScRgb) return {DisplayMode::hdr_scrgb, peak, dxgi_color_space};
  // The peak is dropped so that a change of luminance in SDR leaves the facts equal; the number is
  // kept because ColorSpaceText prints it.
  return {DisplayMode::sdr, 0.0f, dxgi_color_space};
}

std::string DisplayLine(const DisplayFacts& facts) {
  switch (facts.mode) {
    case DisplayMode::not_known_yet: return "Display: not known yet, the game has not opened its window";
    case DisplayMode::unknown: return "Display: Windows did not say whether HDR is on";
    case DisplayMode::sdr: return "HDR is off in Windows (SDR): turn it on, then restart the game";
    case DisplayMode::hdr_pq: return "HDR is on in Windows (HDR10)" + PeakText(facts.peak_nits);
    case DisplayMode::hdr_scrgb: return "HDR is on in Windows (scRGB)" + PeakText(facts.peak_nits);
  }
  // Reached only by a value outside the enumerators. Without a default label, a compiler that
  // checks enum switches can point out a missing mode.
  return {};
}

std::string HdrStateText(const DisplayFacts& facts) {
  switch (facts.mode) {
    case DisplayMode::not_known_yet: return "not known yet (no swap chain seen)";
    case DisplayMode::unknown: return "not known (Windows did not describe the output)";
    case DisplayMode::sdr: return "off (SDR)";
    case DisplayMode::hdr_pq: return "on (HDR10)";
    case DisplayMode::hdr_scrgb: return "on (scRGB)";
  }
  return {};
}

std::string ColorSpaceText(const DisplayFacts& facts) {
  switch (facts.mode) {
    case DisplayMode::not_known_yet:
    case DisplayMode::unknown: return "not known";
    case DisplayMode::hdr_pq: return "DXGI " + std::to_string(kDxgiSt2084) + " (ST 2084, BT.2020)";
    case DisplayMode::hdr_scrgb: return "DXGI " + std::to_string(kDxgiScRgb) + " (linear scRGB, BT.709)";
    case DisplayMode::sdr: return "DXGI " + std::to_string(facts.color_space) + " (an SDR colour space)";
  }
  return {};
}

std::string PeakNitsText(const DisplayFacts& facts) {
  // Tested before the peak, as SDR facts hold 0 and would otherwise read as a peak Windows failed
  // to report.
  if (facts.mode != DisplayMode::hdr_pq && facts.mode != DisplayMode::hdr_scrgb) return "not used outside HDR";
  if (!(facts.peak_nits > 0.0f)) return "not reported by Windows";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f nits", static_cast<double>(facts.peak_nits));
  return text;
}

// The best outcome of a frame wins: one whole push gives reached even if other draws were cut or
// refused.
void Note(InjectionFacts& facts, const InjectionFrame& frame) {
  if (frame.whole) {
    // Replacing both fields clears an old cut_to, which would otherwise make equal states compare
    // unequal.
    facts = {InjectionState::reached, 0};
  } else if (frame.cut_to != 0) {
    facts = {InjectionState::cut, frame.cut_to};
  } else if (frame.refused) {
    facts = {InjectionState::refused, 0};
  }
}

// The look matters only once the block is reached; the other states read the same under every
// look.
std::string InjectionLine(const InjectionFacts& facts, Look look) {
  switch (facts.state) {
    case InjectionState::waiting: return "Settings: not sent yet, the mod's shaders have not run yet";
    case InjectionState::reached:
      switch (look) {
        case Look::mod: return "Settings: every slider reaches the mod's shaders";
        case Look::vanilla:
          return "Settings: every slider reaches the mod's shaders, but with Tone Mapper Vanilla only "
                 "Gamma Correction changes the picture; the other sliders have no effect until Vanilla+";
        case Look::off:
          return "Settings: preset Off gives the mod's shaders the game's own values; no slider has an "
                 "effect until you pick Preset #1, #2 or #3";
      }
      return {};
    case InjectionState::cut:
      return "Settings: only the first " + std::to_string(facts.cut_to) +
             " values reach the mod's shaders, so some sliders do nothing";
    case InjectionState::refused:
      return "Settings: the sliders do not reach the mod's shaders, the game's draws have no room for them";
  }
  return {};
}

}  // namespace addon::status
