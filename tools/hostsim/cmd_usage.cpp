// What add-ons leave in the process when they are loaded and unloaded again,
// as the host does on effect reload and when the player toggles add-ons:
//
//   cycle NAME [N]        load and unload NAME N times (default 1); only
//                         trouble reaches the transcript meanwhile
//   usage LABEL           note the process's figures under LABEL and print them
//   usage-check LABEL [bytes=N] [mappings=N]
//                         print the figures and their growth since LABEL;
//                         fail when memory grew by more than N bytes (default
//                         0) or the mapped views by more than N (default 0)
//
// The figures: mapped views (file and section views, one per allocation),
// committed private memory, and the bytes in use in the process's heaps.
#include <map>
#include <string>

#include "tools/hostsim/os.hpp"
#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"

namespace hostsim {
namespace {

using Figures = os::Usage;

std::map<std::string, Figures>& Noted() {
  static std::map<std::string, Figures> noted;
  return noted;
}

std::string Text(const Figures& f) {
  return "mappings " + std::to_string(f.mappings) + ", private " + std::to_string(f.private_bytes / 1024) +
         " KiB, heap " + std::to_string(f.heap_bytes / 1024) + " KiB";
}

std::string Signed(long long value) {
  std::string text = std::to_string(value);
  if (value >= 0) text.insert(text.begin(), '+');
  return text;
}

}  // namespace

HOSTSIM_COMMAND("cycle", "cycle NAME [N]   load and unload an add-on N times (default 1), quietly") {
  const std::string name = Word(line, 0);
  const std::uint64_t times = WordCount(line) > 1 ? Number(Word(line, 1)) : 1;
  if (!State().host_loaded) LoadHostModule();
  const int failures = State().failures;
  std::uint64_t done = 0;
  State().muted.store(true);
  for (; done < times && State().failures == failures; ++done) {
    if (!LoadAddon(name)) break;
    UnloadAddon(name);
  }
  State().muted.store(false);
  Emit("host loaded and unloaded " + name + " " + std::to_string(done) + " times");
  if (done != times) throw ScenarioError("cycle " + std::to_string(done + 1) + " failed");
}

HOSTSIM_COMMAND("usage", "usage LABEL   note the process's mapped views and memory under LABEL") {
  const Figures f = os::MeasureUsage();
  Noted()[Word(line, 0)] = f;
  Emit("usage " + Word(line, 0) + ": " + Text(f));
}

HOSTSIM_COMMAND("usage-check", "usage-check LABEL [bytes=N] [mappings=N]   growth since LABEL, failing beyond N") {
  const auto from = Noted().find(Word(line, 0));
  if (from == Noted().end()) throw ScenarioError("no usage noted as " + Word(line, 0));
  const Figures now = os::MeasureUsage();
  const long long mappings = now.mappings - from->second.mappings;
  const long long private_bytes = now.private_bytes - from->second.private_bytes;
  const long long heap_bytes = now.heap_bytes - from->second.heap_bytes;
  Emit("usage since " + Word(line, 0) + ": " + Text(now) + "; growth: mappings " + Signed(mappings) + ", private " +
       Signed(private_bytes) + " bytes, heap " + Signed(heap_bytes) + " bytes");
  const long long bytes_allowed = static_cast<long long>(Number(OptionOr(line, "bytes", "0")));
  const long long mappings_allowed = static_cast<long long>(Number(OptionOr(line, "mappings", "0")));
  auto fail = [&](const std::string& what) {
    ++State().failures;
    Emit("FAIL " + line.file + ":" + std::to_string(line.number) + ": " + what);
  };
  if (mappings > mappings_allowed) fail("mapped views grew by " + std::to_string(mappings));
  if (!now.private_is_ours) Emit("usage: private memory not checked (the sanitizer's own)");
  else if (private_bytes > bytes_allowed) fail("committed private memory grew by " + std::to_string(private_bytes) + " bytes");
  if (heap_bytes > bytes_allowed) fail("heap memory in use grew by " + std::to_string(heap_bytes) + " bytes");
}

}  // namespace hostsim
