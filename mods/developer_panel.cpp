// The panel's "Developer" section and its dump buttons. No Windows headers:
// the panel also builds natively over tools/panel_host.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/binding.hpp"
#include "host/imgui_table.hpp"
#include "mods/developer.hpp"
#include "mods/developer_survey.hpp"
#include "utils/log.hpp"
#include "utils/pipeline/pipeline_description.hpp"
#include "utils/settings/overlay.hpp"

namespace mods::developer {

namespace {

using host::imgui::function_table;

// One record for the whole panel, reached through State(). The lock guards all the other fields.
// DrawSection and DumpFolder copy what they need under it and release it before going on, because
// a thread must not lock a std::mutex it already holds.
struct PanelState {
  std::mutex lock;
  PanelSetup setup;
  std::vector<std::string> messages;
  std::vector<LiveFileState> live;
  bool all_stages = false;  // false: pixel shaders only
};

// The static is built on the first call, and the language lets one thread build it while others
// wait, so callers need no set-up step.
PanelState& State() {
  static PanelState state;
  return state;
}

// Dear ImGui reads an indent of 0 as the style's own indent width, a negative spacing as the
// style's item spacing, and a button size of 0 by 0 as fit to the label.
constexpr float kDefaultIndent = 0.0f;
constexpr float kDefaultSpacing = -1.0f;
constexpr host::imgui::vec2 kAutoSize = {0.0f, 0.0f};
constexpr float kListLines = 16.0f;  // the scrolled list's height, in font sizes

// Gives "0x" plus 8 upper-case digits padded with zeros, so 0x1F reads "0x0000001F". This is the
// form dump file names use, which lets a row be matched to its file by eye.
std::string HashText(std::uint32_t hash) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hash));
  return text;
}

// The singular is for exactly 1; 0 takes the plural, as in "0 draws".
std::string Plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "12 KiB", "3.5 MiB".
std::string Amount(std::size_t bytes) {
  char text[32];
  // Below 1 MiB the size is rounded up to whole KiB, so 1 byte shows as "1 KiB" and 1500 bytes as
  // "2 KiB"; zero stays "0 KiB". From 1 MiB on it is one decimal: 3670016 bytes give "3.5 MiB".
  if (bytes < (std::size_t{1} << 20)) {
    std::snprintf(text, sizeof text, "%zu KiB", (bytes + 1023) / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  }
  return text;
}

// After the hash and stage a row reads like "DXBC 840 bytes, 1 pipeline, 3 draws, 0 dispatches,
// replaced". The draw and dispatch counts are those of the last complete frame, not running
// totals.
std::string RowText(const ShaderFacts& s, bool replaced) {
  std::string text = HashText(s.hash) + " " + utils::pipeline_description::StageName(s.stage) + " " +
                     KindName(s.kind) + " " + Plural(s.size, "byte", "bytes") + ", " +
                     Plural(s.pipelines, "pipeline", "pipelines") + ", " + Plural(s.draws, "draw", "draws") + ", " +
                     Plural(s.dispatches, "dispatch", "dispatches");
  if (replaced) text += ", replaced";
  if (!s.kept) text += ", not kept";
  return text;
}

std::string DumpLine(std::uint32_t hash, const DumpOutcome& outcome) {
  const std::string path = PathToUtf8(outcome.path);
  switch (outcome.result) {
    case DumpResult::written: return "Dumped " + HashText(hash) + " to " + path;
    case DumpResult::already_there: return HashText(hash) + " is already dumped in " + path;
    case DumpResult::other_bytes_there: return "Not dumped " + HashText(hash) + ": " + path + " holds other bytes; it is left as it is";
    // Failure leaves the switch for the return below, the one line that uses outcome.reason; the
    // other results leave that field out.
    case DumpResult::failed: break;
  }
  return "Dump of " + HashText(hash) + " failed: " + path + ": " + outcome.reason;
}

std::string NotKeptLine(std::uint32_t hash) {
  return "Not dumped " + HashText(hash) + ": its bytes are not kept (beyond the " + Amount(kKeptBytesLimit) +
         " kept for dumps)";
}

// Returns a copy taken under the lock, so the slow file writing that follows does not hold it. An
// empty path means there is nowhere to dump, and both dump functions stop on it.
std::filesystem::path DumpFolder() {
  PanelState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  return state.setup.dump_folder;
}

// The callback is optional: with none set, no shader counts as replaced.
bool Replaced(const PanelSetup& setup, std::uint32_t hash) { return setup.replaced && setup.replaced(hash); }

// Works on a copy of the survey's facts, so shaders created while the list is drawn do not disturb
// it. The caller must not hold the panel's lock, since a Dump button here leads to DumpFolder and
// Report, which take it.
void DrawList(const function_table& ui, const PanelSetup& setup, bool all_stages) {
  std::vector<ShaderFacts> shown = TheSurvey().Facts();
  const std::size_t seen = shown.size();
  std::size_t replaced = 0;
  // Counted before the stage filter below, so "seen" and "replaced" in the summary cover all
  // stages while the number after the stage label covers the filtered rows.
  for (const ShaderFacts& s : shown) replaced += Replaced(setup, s.hash) ? 1 : 0;
  if (!all_stages) {
    std::erase_if(shown, [](const ShaderFacts& s) { return s.stage != host::pipeline_stage::pixel_shader; });
  }
  // Replaced ones first, then the most used in the last frame, then the order seen.
  std::vector<std::pair<bool, ShaderFacts>> rows;
  rows.reserve(shown.size());
  for (const ShaderFacts& s : shown) rows.emplace_back(Replaced(setup, s.hash), s);
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    // Widened to 64 bits before adding, as two 32-bit counts could wrap.
    const std::uint64_t uses_a = std::uint64_t{a.second.draws} + a.second.dispatches;
    const std::uint64_t uses_b = std::uint64_t{b.second.draws} + b.second.dispatches;
    // Tuples sort ascending, so the first two keys are inverted: !first puts replaced shaders
    // (false) ahead, and ~uses puts larger counts ahead, since ~5 is less than ~3. The order
    // number differs between shaders and settles ties, which keeps rows from swapping places
    // between frames with equal counts.
    return std::make_tuple(!a.first, ~uses_a, a.second.order) < std::make_tuple(!b.first, ~uses_b, b.second.order);
  });

  const std::string summary = Plural(seen, "shader", "shaders") + " seen, " + std::to_string(replaced) +
                              " replaced; " + (all_stages ? "all stages" : "pixel shaders") + ": " +
                              std::to_string(rows.size()) + "; bytecode kept for dumps: " +
                              Amount(TheSurvey().KeptTotal()) + " of " + Amount(kKeptBytesLimit);
  // Text goes through "%s" here and below, so a percent sign in a path or message is never read as
  // a format.
  host::imgui::TextWrapped(ui, "%s", summary.c_str());
  if (rows.size() > kShownRows) {
    const std::string capped = "Showing the first " + std::to_string(kShownRows) + " of " +
                               std::to_string(rows.size()) + " (Dump all writes every one)";
    host::imgui::TextWrapped(ui, "%s", capped.c_str());
  }

  // A width of 0 takes the space left in the window. The height follows the font: at size 13 the
  // list is 16 * 13 = 208 pixels high and scrolls beyond that.
  ui.BeginChild("##DeveloperShaders", host::imgui::vec2{0.0f, ui.GetFontSize() * kListLines}, 0, 0);
  if (rows.empty()) host::imgui::TextWrapped(ui, "%s", "No shaders seen yet.");
  const std::size_t count = std::min(rows.size(), kShownRows);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& [is_replaced, s] = rows[i];
    // ImGui hides what follows "##" but uses it for the widget's identity. Without the hash, all
    // rows would share the identity "Dump" and clicks could not be told apart.
    const std::string button = "Dump##" + HashText(s.hash);
    // Dumps at once, in the middle of drawing. The resulting message goes to the shared state, and
    // as DrawSection has already drawn its copy of the messages, it appears in the next frame.
    if (ui.Button(button.c_str(), kAutoSize)) DumpOne(s.hash);
    ui.SameLine(0.0f, kDefaultSpacing);
    host::imgui::TextWrapped(ui, "%s", RowText(s, is_replaced).c_str());
  }
  // Dear ImGui requires EndChild whatever BeginChild returned, which is why that result is not
  // looked at.
  ui.EndChild();
}

void DrawLiveFiles(const function_table& ui, const PanelSetup& setup, const std::vector<LiveFileState>& live) {
  const std::string folder = PathToUtf8(setup.live_folder);
  if (live.empty()) {
    host::imgui::TextWrapped(ui, "%s", ("No live shader files in " + folder).c_str());
    return;
  }
  host::imgui::TextWrapped(ui, "%s", ("Live shader files in " + folder + ":").c_str());
  for (const LiveFileState& file : live) {
    host::imgui::TextWrapped(ui, "%s", (file.name + ": " + file.state).c_str());
  }
}

}  // namespace

void SetPanel(PanelSetup setup) {
  PanelState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  state.setup = std::move(setup);
}

// The log line names the function while the panel's message is the bare text. Logging comes before
// the lock is taken, so a slow log write does not hold up readers of the panel's state.
void Report(const std::string& function, const std::string& text, bool failed) {
  const std::string line = utils::log_text::Line(function, text);
  if (failed) utils::log::Error(line);
  else utils::log::Info(line);
  PanelState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  state.messages.push_back(text);
  // Messages are in order of arrival, so trimming from the front drops the oldest and the newest
  // stays.
  if (state.messages.size() > kShownMessages) {
    state.messages.erase(state.messages.begin(),
                         state.messages.begin() + static_cast<std::ptrdiff_t>(state.messages.size() - kShownMessages));
  }
}

void SetLiveStates(std::vector<LiveFileState> states) {
  PanelState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  state.live = std::move(states);
}

std::vector<LiveFileState> LiveStates() {
  PanelState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  return state.live;
}

std::vector<std::string> Messages() {
  PanelState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  return state.messages;
}

// Clears what was gathered and the stage choice but leaves the setup, so folders and callbacks set
// by SetPanel still apply.
void ResetPanel() {
  PanelState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  state.messages.clear();
  state.live.clear();
  state.all_stages = false;
}

void DumpOne(std::uint32_t hash) {
  constexpr const char* kWhere = "mods::developer::DumpOne";
  const std::filesystem::path folder = DumpFolder();
  if (folder.empty()) return Report(kWhere, "Not dumped: the host gives no base path", true);
  // Holding this shared pointer keeps the bytes alive through the file write, even if the survey
  // drops its own copy meanwhile.
  const KeptBytes bytes = TheSurvey().Bytes(hash);
  if (!bytes) return Report(kWhere, NotKeptLine(hash), true);
  // Bytes and facts come from two separate locked calls. Should the survey be cleared in between,
  // the kind stays unknown and the dump gets the ".bin" extension.
  ShaderKind kind = ShaderKind::unknown;
  for (const ShaderFacts& s : TheSurvey().Facts()) {
    if (s.hash == hash) kind = s.kind;
  }
  const DumpOutcome outcome = WriteDump(folder, hash, kind, *bytes);
  // A dump that is already there with the same bytes is reported as information, not as a failure.
  Report(kWhere, DumpLine(hash, outcome),
         outcome.result == DumpResult::failed || outcome.result == DumpResult::other_bytes_there);
}

void DumpAll() {
  constexpr const char* kWhere = "mods::developer::DumpAll";
  const std::filesystem::path folder = DumpFolder();
  if (folder.empty()) return Report(kWhere, "Not dumped: the host gives no base path", true);
  std::vector<ShaderFacts> facts = TheSurvey().Facts();
  // The survey's map has no useful order; sorting by first seen makes reports of refused files
  // come in a repeatable order.
  std::sort(facts.begin(), facts.end(), [](const ShaderFacts& a, const ShaderFacts& b) { return a.order < b.order; });
  // Each shader ends in exactly one of these counters, so the five numbers of the closing line add
  // up to the shaders listed when the dump began.
  std::size_t written = 0, there = 0, not_kept = 0, refused = 0, failed = 0;
  for (const ShaderFacts& s : facts) {
    // Asked for one shader at a time, so a copy dropped while earlier files were being written is
    // counted as not kept.
    const KeptBytes bytes = TheSurvey().Bytes(s.hash);
    if (!bytes) {
      ++not_kept;
      continue;
    }
    const DumpOutcome outcome = WriteDump(folder, s.hash, s.kind, *bytes);
    switch (outcome.result) {
      case DumpResult::written: ++written; break;
      case DumpResult::already_there: ++there; break;
      case DumpResult::other_bytes_there: ++refused; Report(kWhere, DumpLine(s.hash, outcome), true); break;
      case DumpResult::failed:
        ++failed;
        // One failure says why; the rest would only repeat it (a full disk, a locked folder).
        if (failed == 1) Report(kWhere, DumpLine(s.hash, outcome), true);
        break;
    }
  }
  Report(kWhere,
         "Dump all to " + PathToUtf8(folder) + ": " + std::to_string(written) + " written, " + std::to_string(there) +
             " already there, " + std::to_string(refused) + " refused (other bytes there), " +
             std::to_string(not_kept) + " not kept, " + std::to_string(failed) + " failed",
         failed != 0 || refused != 0);
}

void DrawSection() {
  const function_table* ui = host::ImGuiTable();
  if (ui == nullptr) return;
  PanelSetup setup;
  std::vector<std::string> messages;
  std::vector<LiveFileState> live;
  bool all_stages = false;
  {
    // Everything drawn comes from this one snapshot. The lock ends with the block because
    // DrawList, DumpAll and the reload callback may need it again.
    PanelState& state = State();
    const std::lock_guard<std::mutex> guard(state.lock);
    setup = state.setup;
    messages = state.messages;
    live = state.live;
    all_stages = state.all_stages;
  }
  int flags = host::imgui::tree_node_flags::span_full_width;
  if (utils::overlay::SectionsStartOpen()) flags |= host::imgui::tree_node_flags::default_open;
  const bool open = ui->TreeNodeEx(kSection, flags);
  // A closed node pushes nothing in ImGui, so leaving here without TreePop is right; past this
  // point TreePop must be reached.
  if (!open) return;
  // Takes back the indent the open tree node added, so the content uses the full width. The
  // matching Indent below must come before TreePop, which removes the node's indent itself.
  ui->Unindent(kDefaultIndent);

  bool toggle = false, dump_all = false, reload = false;
  toggle = ui->Button(all_stages ? "Show pixel shaders only" : "Show all stages", kAutoSize);
  ui->SameLine(0.0f, kDefaultSpacing);
  dump_all = ui->Button("Dump all", kAutoSize);
  ui->SameLine(0.0f, kDefaultSpacing);
  reload = ui->Button("Reload shaders", kAutoSize);
  if (setup.dump_folder.empty()) {
    host::imgui::TextWrapped(*ui, "%s", "The host gives no base path: no dumps and no live shader files.");
  } else {
    host::imgui::TextWrapped(*ui, "%s", ("Dumps go to " + PathToUtf8(setup.dump_folder)).c_str());
  }
  for (const std::string& message : messages) host::imgui::TextWrapped(*ui, "%s", message.c_str());

  DrawList(*ui, setup, all_stages);
  DrawLiveFiles(*ui, setup, live);

  ui->Indent(kDefaultIndent);
  ui->TreePop();

  // Acted on after the frame's widgets: the list above stays what it showed.
  if (toggle) {
    PanelState& state = State();
    const std::lock_guard<std::mutex> guard(state.lock);
    // Flips the shared value under a fresh lock; the local copy still holds what this frame
    // showed.
    state.all_stages = !state.all_stages;
  }
  if (dump_all) DumpAll();
  // The callback is optional and runs from the copied setup with no panel lock held, so it can
  // call Report or SetLiveStates.
  if (reload && setup.reload) setup.reload();
}

}  // namespace mods::developer
