#include "addon/report.hpp"

#include <array>
#include <cctype>
#include <cstddef>
#include <string>

#include "addon/settings_table.hpp"
#include "addon/status.hpp"
#include "addon/build_stamp.hpp"  // made by the build (cmake/build_stamp.cmake)
#include "host/binding.hpp"
#include "host/exports.hpp"
#include "host/imgui_table.hpp"
#include "utils/log_recent.hpp"
#include "utils/settings/settings.hpp"
#include "utils/settings/stored_value.hpp"

namespace addon {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
// A path starts a word: at the text's start or after a space, quote, bracket, '=' or ':'.
bool StartsWord(std::string_view text, std::size_t at) {
  if (at == 0) return true;
  const char before = text[at - 1];
  return before == ' ' || before == '"' || before == '\'' || before == '(' || before == '[' ||
         before == '=' || before == ':' || before == ',';
}

// Whether a path starts at `at`.
bool PathAt(std::string_view text, std::size_t at) {
  if (!StartsWord(text, at)) return false;
  const std::string_view rest = text.substr(at);
  if (rest.size() >= 3 && IsLetter(rest[0]) && rest[1] == ':' && IsSeparator(rest[2])) return true;  // C:\ C:/
  // \\server, but not the "//" of an address ("https://...").
  if (rest.size() >= 3 && IsSeparator(rest[0]) && IsSeparator(rest[1]) && !IsSeparator(rest[2]) &&
      (at == 0 || text[at - 1] != ':')) {
    return true;
  }
  // A root path of two folders at least: "/home/...", not "1/2" or a lone "/".
  return rest.size() >= 2 && rest[0] == '/' && IsLetter(rest[1]) &&
         rest.find('/', 1) != std::string_view::npos &&
         rest.find('/', 1) < rest.find_first_of(" \"'", 1);
}

// The name the report gives block value `index`: the key of the setting that writes it.
std::string BlockName(std::size_t index) {
  const float* field = reinterpret_cast<const float*>(&shader_injection) + index;
  for (const utils::settings::Setting* setting : GameSettings()) {
    if (setting->target == field) return setting->key;
  }
  return "value " + std::to_string(index);
}

void AddPushed(std::string& out, const status::Snapshot& snapshot) {
  if (!snapshot.pushed) {
    out += "Values pushed last: none yet, the mod's shaders have not run\n";
    return;
  }
  const status::PushedBlock& pushed = *snapshot.pushed;
  out += "Values pushed last (the block as it stood at present " + std::to_string(pushed.present) + " of " +
         std::to_string(snapshot.presents) + ", the last whose draws pushed it; ";
  out += pushed.sent >= kShaderInjectCount
             ? std::string("all ") + std::to_string(kShaderInjectCount) + " reached the shaders; "
             : "only the first " + std::to_string(pushed.sent) + " reached the shaders; ";
  out += "grading sliders arrive x 0.02, so 1 is their 50):\n";
  for (std::size_t i = 0; i < pushed.values.size(); ++i) {
    out += "- " + BlockName(i) + ": " + utils::settings::FormatStoredFloat(pushed.values[i]);
    if (i >= pushed.sent) out += " (not sent)";
    out += '\n';
  }
}

void AddTrouble(std::string& out) {
  const std::vector<utils::log_recent::Line> lines = utils::log_recent::Recent();
  out += "Last warnings and errors (the newest " + std::to_string(utils::log_recent::kLines) + " at most):";
  out += lines.empty() ? " none\n" : "\n";
  for (const utils::log_recent::Line& line : lines) {
    out += line.level == utils::log_recent::Level::error ? "- error: " : "- warning: ";
    out += ScrubPaths(line.text) + '\n';
  }
}

}  // namespace

std::string LoadLine() {
  return std::string(kAddonName) + " build " + kBuildStamp + ", commit " + kBuildCommit + ": loaded.";
}

std::string ScrubPaths(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (!PathAt(text, at)) {
      const char c = text[at++];
      out += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
      continue;
    }
    // To the last separator before the line's end or a quote: folders may hold spaces.
    const std::size_t stop = std::min(text.find_first_of("\"'\r\n", at), text.size());
    std::size_t last = at;
    for (std::size_t i = at; i < stop; ++i) {
      if (IsSeparator(text[i])) last = i;
    }
    out += "<path>\\";
    at = last + 1;
  }
  return out;
}

std::string Report() {
  const status::Snapshot snapshot = status::TakeSnapshot();
  std::string out;
  out += std::string(kAddonName) + " (" + kAddonDescription + ")\n";
  out += std::string("Build: ") + kBuildStamp + ", commit " + kBuildCommit + '\n';
  out += "Host: add-on interface " + std::to_string(host::kAddonApiVersion) + ", ImGui " +
         std::to_string(host::imgui::kVersion) + '\n';
  out += "Graphics API: " + (snapshot.device_api.empty() ? std::string("not known yet") : snapshot.device_api) +
         '\n';
  out += "HDR: " + status::HdrStateText(snapshot.display) + '\n';
  out += "Colour space: " + status::ColorSpaceText(snapshot.display) + '\n';
  out += "Peak: " + status::PeakNitsText(snapshot.display) + '\n';
  out += "Status:\n";
  for (const std::string& line : snapshot.lines) out += "- " + line + '\n';
  const int preset = utils::settings::SelectedPreset();
  out += "Preset: " +
         (preset >= 0 && preset <= utils::settings::kPresetCount ? std::string(utils::settings::kPresetNames[preset])
                                                                 : std::to_string(preset)) +
         '\n';
  AddPushed(out, snapshot);
  AddTrouble(out);
  return out;
}

bool CopyReport() {
  const host::imgui::function_table* ui = host::ImGuiTable();
  if (ui == nullptr || ui->SetClipboardText == nullptr) return false;
  ui->SetClipboardText(Report().c_str());
  return true;
}

}  // namespace addon
