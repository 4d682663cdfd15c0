// What every benchmark program shares: a steady clock, repeated timing that
// keeps the best of several rounds, one printed table per benchmark, and the
// same figures as JSON for build/bench/results.json.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Row {
  std::string name;                 // what was measured
  std::vector<std::string> cells;   // printed next to the name
  std::vector<std::pair<std::string, double>> figures;  // the same, as numbers for the JSON
};

struct Table {
  std::string title;
  std::vector<std::string> columns;  // headers of the cells
  std::vector<Row> rows;
  std::vector<std::string> notes;    // targets and verdicts, printed under the table
};

double NowSeconds();
// Seconds per call of fn, the best of `rounds` rounds of `iterations` calls.
template <typename Fn>
double BestSecondsPerCall(Fn&& fn, std::uint64_t iterations, int rounds = 5) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const double start = NowSeconds();
    for (std::uint64_t i = 0; i < iterations; ++i) fn(i);
    const double seconds = (NowSeconds() - start) / static_cast<double>(iterations);
    if (seconds < best) best = seconds;
  }
  return best;
}

// Side by side: each round runs every contender's loop once, in turn, each
// loop(iterations) making `iterations` calls; the best seconds per call of
// each contender over the rounds. Alternating keeps a contender from getting
// a quieter machine than its baseline.
template <typename... Loop>
std::array<double, sizeof...(Loop)> Interleaved(std::uint64_t iterations, int rounds, Loop&&... loops) {
  std::array<double, sizeof...(Loop)> best;
  best.fill(1e30);
  for (int r = 0; r < rounds; ++r) {
    std::size_t i = 0;
    (
        [&] {
          const double start = NowSeconds();
          loops(iterations);
          const double seconds = (NowSeconds() - start) / static_cast<double>(iterations);
          if (seconds < best[i]) best[i] = seconds;
          ++i;
        }(),
        ...);
  }
  return best;
}

unsigned CoreCount();
// Keeps the calling thread on one core (core modulo CoreCount()), so that a
// measurement does not migrate between its rounds; AnyCore lets it go again.
void PinToCore(unsigned core);
void AnyCore();
// The machine's load over the last minute as the system reports it (other
// work running beside the benchmark), or a negative value when unknown.
double MachineLoad();
std::string Fixed(double value, int decimals);
void Print(const Table& table);
// Writes every table as JSON ({"cores":N,"tables":[...]}) to path.
void WriteJson(const std::string& path, const std::vector<Table>& tables);
// The --json PATH argument of a benchmark program, or "".
std::string JsonPath(int argc, char** argv);

}  // namespace bench
