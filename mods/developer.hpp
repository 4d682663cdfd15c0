// Developer mode: for the modder who makes a mod, never for the player. Off
// unless the host's configuration holds [orvane] DeveloperMode=1, read once
// at start and never written. While on, it surveys every shader the game
// creates (mods/developer_survey.hpp), draws a "Developer" section in the
// panel, dumps bytecode into a folder beside the host's configuration and
// takes live shader files from a second one (mods/developer_files.hpp).
// While off nothing of it is registered: the pipeline and draw paths are
// those of a build without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mods::developer {

inline constexpr const char* kConfigSection = "orvane";
inline constexpr const char* kConfigKey = "DeveloperMode";
inline constexpr const char* kSection = "Developer";
// Beside the host's configuration (the host's base path).
inline constexpr const char* kDumpFolder = "orvane-dumps";
inline constexpr const char* kLiveFolder = "orvane-live";
// The shader list scrolls, and shows at most this many rows.
inline constexpr std::size_t kShownRows = 500;
// A replacement pipeline a reload took out of use is destroyed at this
// present after the reload, and the bytes it was built from freed: the
// frame of the reload is presented at the first, and the host's queues run
// at most three frames ahead of the GPU (DXGI's default frame latency,
// swap chains of up to three images).
inline constexpr std::uint32_t kRetirePresents = 4;
// Messages the panel keeps, newest last.
inline constexpr std::size_t kShownMessages = 8;

// ---- The panel section (portable) -------------------------------------------------------

// What the section shows and what its buttons reach; set by the attach.
struct PanelSetup {
  std::filesystem::path dump_folder;  // empty: the host gave no base path
  std::filesystem::path live_folder;
  std::function<bool(std::uint32_t hash)> replaced;  // a custom shader or a live file takes its place
  std::function<void()> reload;                      // "Reload shaders"
};
void SetPanel(PanelSetup setup);
// The section, drawn after the settings while developer mode is on.
void DrawSection();

// One line for the panel and the host's log (an error when failed, else info).
void Report(const std::string& function, const std::string& text, bool failed);
// What the last reload made of each live file: "in use" or "refused: why".
struct LiveFileState {
  std::string name;
  std::string state;
};
void SetLiveStates(std::vector<LiveFileState> states);
std::vector<LiveFileState> LiveStates();
std::vector<std::string> Messages();
// Forgets the panel's messages, live states and its filter.
void ResetPanel();

// The dump buttons: one shader, or every shader seen (its outcome reported).
void DumpOne(std::uint32_t hash);
void DumpAll();

// ---- The add-on side (developer.cpp) ---------------------------------------------------------

// Whether developer mode is on (decided by the first attach).
bool Enabled();
// 1: read the entry; when on, join the pipeline tracking's lists, register
// the handlers, read the live folder and add the panel section. 0: undo.
// Other codes are ignored.
void Attach(unsigned long reason);
// Re-reads the live folder and rebuilds the replacement pipelines of the
// shaders whose bytecode changed.
void ReloadShaders();

}  // namespace mods::developer
