// What a status display tells a player, and the lines it shows: whether each
// custom shader's pass runs with its replacement, which mode the display is
// in, and whether the injected block reaches the shaders. Fed once per frame
// (at each present) with what that frame's draws noted. No Windows headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace addon::status {

// A pass counts as active for this many frames after its last replaced draw:
// about a second at 60 frames per second.
inline constexpr std::uint64_t kActiveFrames = 60;
// A pass never matched after this many presents is reported missing.
inline constexpr std::uint64_t kMissingAfterPresents = 300;

// ---- A custom shader's pass -------------------------------------------------

// What one frame's draws noted for the shader.
struct PassFrame {
  bool matched = false;   // a draw used a pipeline that contains it
  bool replaced = false;  // ...with its replacement pipeline in place
};

// Frame numbers count presents from 1; 0 is never.
struct PassFacts {
  std::uint64_t last_matched = 0;
  std::uint64_t last_replaced = 0;
};

enum class PassState : std::uint8_t {
  not_seen_yet,  // never matched, fewer than kMissingAfterPresents presents
  active,        // replaced within the last kActiveFrames frames
  not_replaced,  // matched lately, but its replacement was not in place
  idle,          // matched before, not lately
  not_found,     // never matched in kMissingAfterPresents presents or more
};

// What the mod's shaders are set to show. Under preset Off and Tone Mapper
// Vanilla they still draw, with the game's own look.
enum class Look : std::uint8_t {
  mod,      // Vanilla+: the settings grade the picture
  vanilla,  // Tone Mapper Vanilla: only Gamma Correction changes the picture
  off,      // preset Off: the game's own values, no slider in use
};

void Note(PassFacts& facts, const PassFrame& frame, std::uint64_t frame_number);
PassState StateOf(const PassFacts& facts, std::uint64_t presents);
// "<name>: the mod's version is active", ...
std::string PassLine(std::string_view name, PassState state, Look look = Look::mod);

// ---- The display --------------------------------------------------------------

enum class DisplayMode : std::uint8_t {
  not_known_yet,  // no swap chain seen
  unknown,        // the system did not describe the swap chain's output
  sdr,
  hdr_pq,         // ST 2084 / BT.2020
  hdr_scrgb,      // linear scRGB
};

struct DisplayFacts {
  DisplayMode mode = DisplayMode::not_known_yet;
  float peak_nits = 0.0f;  // the output's maximum luminance, in HDR modes
  std::uint32_t color_space = 0;  // the DXGI number; the mode alone tells it in HDR
  bool operator==(const DisplayFacts&) const = default;
};

// From the DXGI colour-space number of the output (12 ST 2084, 1 linear
// scRGB, any other an SDR mode) and its maximum luminance.
DisplayFacts DisplayFromColorSpace(std::uint32_t dxgi_color_space, float max_luminance);
std::string DisplayLine(const DisplayFacts& facts);
// For a report: "on (HDR10)", "off (SDR)", ...; "12 (ST 2084, BT.2020)", ...;
// "1000 nits", "not reported", ...
std::string HdrStateText(const DisplayFacts& facts);
std::string ColorSpaceText(const DisplayFacts& facts);
std::string PeakNitsText(const DisplayFacts& facts);

// ---- The injected block ---------------------------------------------------------

// What one frame's draws of replaced shaders noted.
struct InjectionFrame {
  bool whole = false;        // the whole block was pushed
  std::uint32_t cut_to = 0;  // not 0: a push sent only this many values
  bool refused = false;      // a draw's layout held no block
};

enum class InjectionState : std::uint8_t { waiting, reached, cut, refused };

// The latest frame that said anything decides; a frame with no such draws
// keeps what was known.
struct InjectionFacts {
  InjectionState state = InjectionState::waiting;
  std::uint32_t cut_to = 0;
  bool operator==(const InjectionFacts&) const = default;
};

void Note(InjectionFacts& facts, const InjectionFrame& frame);
std::string InjectionLine(const InjectionFacts& facts, Look look = Look::mod);

}  // namespace addon::status
