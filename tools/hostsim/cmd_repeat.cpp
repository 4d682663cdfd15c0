// repeat: one scenario command played many times in a row, for stories that
// need a long run of frames (a status that changes after N presents).
#include <string>

#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"

namespace hostsim {

HOSTSIM_COMMAND("repeat", "repeat N COMMAND...   play one scenario command N times in a row ({n}: 1..N)") {
  const std::uint64_t times = Number(Word(line, 0));
  // Everything after the count, as written.
  std::string rest = Rest(line);
  const auto after_count = rest.find_first_of(" \t");
  const auto start = after_count == std::string::npos ? std::string::npos : rest.find_first_not_of(" \t", after_count);
  if (start == std::string::npos) throw ScenarioError("nothing to repeat");
  const std::string command = rest.substr(start);
  std::string lines;
  for (std::uint64_t i = 0; i < times; ++i) {
    // "{n}" stands for the repetition's number, from 1: names of their own.
    std::string played = command;
    for (auto at = played.find("{n}"); at != std::string::npos; at = played.find("{n}", at)) {
      played.replace(at, 3, std::to_string(i + 1));
    }
    lines += played + "\n";
  }
  const int failures = PlayText(lines, line.file + ":" + std::to_string(line.number) + " (repeated)");
  if (failures != 0) throw ScenarioError("the repeated line failed");
}

}  // namespace hostsim
