// Scenario commands about the host itself: its module, add-ons, faults, the
// configuration file, and the expectations that make a scenario a test.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"

namespace hostsim {
namespace {

std::string Expected(const Line& line, std::size_t skip_words) {
  // The text after the command (and after skip_words words), quotes dropped
  // when the whole text is quoted.
  std::string rest = Rest(line);
  // For expect-count 2 "a b", the rest is 2 "a b"; skipping one word leaves "a b" in quotes, and
  // the next step drops those.
  for (std::size_t i = 0; i < skip_words; ++i) {
    const auto space = rest.find(' ');
    rest = space == std::string::npos ? std::string() : rest.substr(space + 1);
  }
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
  // An empty text is found in any line, so expect would pass whenever there was one.
  if (rest.empty()) throw ScenarioError("nothing to look for");
  // {/} is the separator of the paths an add-on builds on this platform.
#ifdef _WIN32
  const char* separator = "\\";
#else
  const char* separator = "/";
#endif
  // The search resumes where the replacement was put. The separator cannot form a new {/}, so the
  // loop ends.
  for (auto at = rest.find("{/}"); at != std::string::npos; at = rest.find("{/}", at)) rest.replace(at, 3, separator);
  return rest;
}

// Counts lines, not occurrences: a line holding the text twice counts once. The mark is capped at
// the transcript's size so that the range never starts past its end.
std::size_t CountSinceMark(const std::string& text) {
  std::lock_guard guard(State().lock);
  const auto& t = State().transcript;
  return static_cast<std::size_t>(
      std::count_if(t.begin() + static_cast<std::ptrdiff_t>(std::min(State().mark, t.size())), t.end(),
                    [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// Counts and reports but does not throw, so the command returns normally and the scenario can go
// on to its next expectation.
void Fail(const Line& line, const std::string& what) {
  ++State().failures;
  Emit("FAIL " + line.file + ":" + std::to_string(line.number) + ": " + what);
}

}  // namespace

HOSTSIM_COMMAND("host-module", "host-module [omit=ExportName]   load the host module (a variant without one export)") {
  // The load command also loads the host when none is loaded, so host-module has to come before
  // the first load.
  if (State().host_loaded) throw ScenarioError("the host module is loaded already");
  // Set first, because LoadHostModule takes no argument and has to find the variant in the state.
  // An empty string stands for no omitted export.
  State().host_variant = OptionOr(line, "omit", "");
  LoadHostModule();
}

// Setting the flag makes a later load skip LoadHostModule and a later host-module refuse.
HOSTSIM_COMMAND("no-host", "no-host   load add-ons into a process without a host module") {
  if (State().host_loaded) throw ScenarioError("the host module is loaded already");
  State().host_loaded = true;  // nothing will load it
  Emit("host module none");
}

HOSTSIM_COMMAND("decoy-host", "decoy-host   load a module that exports ReShadeRegisterAddon alone") {
  std::string error;
  // The handle is only tested and not kept, so nothing here can unload the module again.
  // host_loaded stays as it was, and a host module can still be loaded afterwards.
  if (os::OpenModule(os::CompanionPath("hostsim-decoy"), error).handle == nullptr) {
    throw ScenarioError("cannot load the decoy module (" + error + ")");
  }
  Emit("host decoy module loaded");
}

HOSTSIM_COMMAND("pad-modules", "pad-modules N   load N empty modules (to fill the module list)") {
  namespace fs = std::filesystem;
  const std::uint64_t count = Number(Word(line, 0));
  const fs::path pad = os::CompanionPath("hostsim-pad");
  // The process number keeps simulators running at the same time out of each other's folders.
  const fs::path folder = fs::temp_directory_path() / ("hostsim-pad-" + std::to_string(os::ProcessId()));
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  for (std::uint64_t i = 0; i < count; ++i) {
    // Each under a file name of its own, so that each is a module of its own.
    const fs::path copy = folder / ("pad" + std::to_string(i) + pad.extension().string());
    // A failed copy is not reported here; if it leaves no loadable file, the load below fails and
    // names it. Overwriting deals with files left by an earlier process that had the same number.
    fs::copy_file(pad, copy, fs::copy_options::overwrite_existing, ignored);
    std::string error;
    if (os::OpenModule(copy.string(), error).handle == nullptr) throw ScenarioError("cannot load " + copy.string() + " (" + error + ")");
  }
  Emit("host loaded " + std::to_string(count) + " pad modules");
}

HOSTSIM_COMMAND("load", "load NAME   load the add-on given as --addon NAME=PATH") {
  // Skipped when host-module or no-host has already settled the question.
  if (!State().host_loaded) LoadHostModule();
  LoadAddon(Word(line, 0));
}

HOSTSIM_COMMAND("unload", "unload NAME") { UnloadAddon(Word(line, 0)); }

HOSTSIM_COMMAND("fault", "fault NAME [off]   make a host call fail: register_addon, imgui_table, config_write, "
                         "create_pipeline, create_pipeline_layout, create_resource, map_buffer_region, private_data, "
                         "dxgi_swapchain4, dxgi_output, dxgi_output6, dxgi_desc1 (see cmd_fault.cpp)") {
  const std::string name = Word(line, 0);
  const bool off = WordCount(line) > 1 && Word(line, 1) == "off";
  // The faults are a set, so switching one on twice or switching off one that is not on changes
  // nothing.
  std::lock_guard guard(State().lock);
  if (off) State().faults.erase(name);
  else State().faults.insert(name);
  Emit("host fault " + name + (off ? " off" : " on"));
}

HOSTSIM_COMMAND("thread", "thread   start and end a thread (thread attach and detach notifications)") {
  // Joined before the line is emitted, so what modules write on the thread's start and end stands
  // above it in the transcript.
  std::thread([] {}).join();
  Emit("host thread started and ended");
}

HOSTSIM_COMMAND("registrations", "registrations   list the registered events and overlays") {
  std::lock_guard guard(State().lock);
  // Sorting a copy leaves the registration order in the state untouched. The stable sort keeps
  // that order among entries of the same event.
  auto list = State().registrations;
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.event_id < b.event_id; });
  for (const auto& r : list) Emit("registered " + std::to_string(r.event_id) + " by " + ModuleName(r.owner));
  for (const auto& o : State().overlays) Emit("registered overlay \"" + o.title + "\" by " + ModuleName(o.owner));
  Emit("registered total " + std::to_string(list.size()));
}

HOSTSIM_COMMAND("config", "config   print the configuration file as it is on disk") {
  // Reads the disk and not State().config, so it shows what was really saved. A missing file gives
  // the heading alone.
  std::ifstream in(State().config.path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Emit("config file " + State().config.path + ":");
  std::string row;
  // Carriage returns are dropped, so files with CRLF and LF line ends print alike.
  for (char c : text) {
    if (c == '\n') {
      Emit("  | " + row);
      row.clear();
    } else if (c != '\r') {
      row += c;
    }
  }
  // The last row when the file does not end in a newline.
  if (!row.empty()) Emit("  | " + row);
}

HOSTSIM_COMMAND("config-set", "config-set SECTION KEY VALUE   edit the configuration as a player would, before load") {
  std::lock_guard guard(State().lock);
  // Without a VALUE the key is set to the empty string. The state in memory and the file on disk
  // are both updated before the lock is released.
  ini::Set(State().config, Word(line, 0), Word(line, 1), WordCount(line) > 2 ? Word(line, 2) : "");
  ini::Save(State().config);
}

// A line whose outcome only the Windows build can show: the shell's execute
// record, the loader's limit of 1024 modules searched. Natively it is noted
// and not played.
HOSTSIM_COMMAND("windows-only", "windows-only COMMAND...   play the command in the Windows build only") {
  const std::string command = Rest(line);
  if (command.empty()) throw ScenarioError("nothing to play");
#ifdef _WIN32
  // The label passed along is this line's file and number, so messages about the inner command can
  // point back here.
  if (PlayText(command + "\n", line.file + ":" + std::to_string(line.number)) != 0) {
    throw ScenarioError("the Windows-only line failed");
  }
#else
  Emit("host skipped a Windows-only line");
#endif
}

// The text becomes a transcript line like the others, so a later expect or expect-count matches it
// too.
HOSTSIM_COMMAND("print", "print TEXT   write a line of narration into the transcript") { Emit("# " + Rest(line)); }

HOSTSIM_COMMAND("mark", "mark   expectations after this look only at what follows") {
  std::lock_guard guard(State().lock);
  // The index of the next line to come: with 12 lines written, 0 to 11, the mark is 12.
  State().mark = State().transcript.size();
}

HOSTSIM_COMMAND("expect", "expect TEXT   some transcript line since the last mark contains TEXT") {
  const std::string text = Expected(line, 0);
  if (CountSinceMark(text) == 0) Fail(line, "expected a line containing: " + text);
}

HOSTSIM_COMMAND("expect-not", "expect-not TEXT   no transcript line since the last mark contains TEXT") {
  const std::string text = Expected(line, 0);
  if (CountSinceMark(text) != 0) Fail(line, "expected no line containing: " + text);
}

HOSTSIM_COMMAND("expect-count", "expect-count N TEXT   exactly N transcript lines since the last mark contain TEXT") {
  const std::uint64_t want = Number(Word(line, 0));
  // Skips one word, the count itself.
  const std::string text = Expected(line, 1);
  const std::size_t got = CountSinceMark(text);
  if (got != want) {
    Fail(line, "expected " + std::to_string(want) + " lines containing: " + text + " (found " + std::to_string(got) + ")");
  }
}

HOSTSIM_COMMAND("expect-before", "expect-before \"TEXT1\" \"TEXT2\"   since the last mark, a line with TEXT1 comes "
                                 "before the first line with TEXT2") {
  // Takes the parsed words instead of going through Expected, so {/} is not replaced in these
  // texts.
  if (line.words.size() != 3) throw ScenarioError("expect-before takes two quoted texts");
  const std::string& first = line.words[1];
  const std::string& second = line.words[2];
  std::lock_guard guard(State().lock);
  const auto& t = State().transcript;
  // The transcript's size serves as "not found", since no line has that index.
  std::size_t a = t.size(), b = t.size();
  for (std::size_t i = State().mark; i < t.size(); ++i) {
    if (a == t.size() && t[i].find(first) != std::string::npos) a = i;
    if (b == t.size() && t[i].find(second) != std::string::npos) b = i;
  }
  // Both texts must be present. A single line holding both gives equal indexes and passes.
  if (a == t.size() || b == t.size() || a > b) Fail(line, "expected \"" + first + "\" before \"" + second + "\"");
}

}  // namespace hostsim
