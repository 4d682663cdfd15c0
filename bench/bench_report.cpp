/*
 * Gives the benchmark programs their clock, core pinning and output, with one implementation for
 * Windows and one for Linux chosen at compile time. A program pins its thread, times its work with
 * differences of NowSeconds, fills Table objects and hands the same tables to Print and WriteJson.
 * Print shows the preformatted cells, while WriteJson writes the numeric figures. Both sample the
 * machine's load when they run, so the two values can differ.
 */
#include "bench/bench_report.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <time.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <fstream>

namespace bench {

#ifdef _WIN32
double NowSeconds() {
  // The counter's frequency is fixed while the system runs, so it is queried once. At 10,000,000
  // ticks per second, a count of 25,000,000 gives 2.5 seconds.
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / frequency;
}

unsigned CoreCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

// The modulo keeps the shift within the core count: core 13 on an 8-core machine becomes core 5.
void PinToCore(unsigned core) { SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << (core % CoreCount())); }

void AnyCore() {
  // Restores the process's own mask rather than all cores, so a limit set on the whole process
  // still holds. If the query fails, the thread stays pinned.
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    SetThreadAffinityMask(GetCurrentThread(), process);
  }
}

// Wine maps the Linux root to Z:.
constexpr const char* kLoadAverage = "Z:\\proc\\loadavg";
#else
// The native build (benchmarks against libraries only Linux has here).
double NowSeconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

unsigned CoreCount() { return static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)); }

void PinToCore(unsigned core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core % CoreCount(), &set);
  // Process id 0 means the calling thread, so other threads keep their affinity.
  sched_setaffinity(0, sizeof set, &set);
}

void AnyCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (unsigned c = 0; c < CoreCount(); ++c) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);
}

constexpr const char* kLoadAverage = "/proc/loadavg";
#endif

double MachineLoad() {
  std::ifstream in(kLoadAverage);
  double load = -1.0;
  // The first field is the one-minute average. The explicit -1.0 matters because a failed numeric
  // read can set load to 0, which would pass for an idle machine.
  if (!(in >> load)) return -1.0;
  return load;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void Print(const Table& table) {
  // Entry 0 is the name column and entry c + 1 belongs to cell c. A row may have fewer cells than
  // there are columns but must not have more, since the printing loop indexes widths by cell.
  std::vector<std::size_t> widths(table.columns.size() + 1, 0);
  for (const auto& row : table.rows) widths[0] = std::max(widths[0], row.name.size());
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    widths[c + 1] = table.columns[c].size();
    for (const auto& row : table.rows) {
      if (c < row.cells.size()) widths[c + 1] = std::max(widths[c + 1], row.cells[c].size());
    }
  }
  const double load = MachineLoad();
  if (load >= 0) {
    std::printf("\n%s (%u cores, load %.1f)\n", table.title.c_str(), CoreCount(), load);
  } else {
    std::printf("\n%s (%u cores)\n", table.title.c_str(), CoreCount());
  }
  std::printf("  %-*s", static_cast<int>(widths[0]), "");
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    std::printf("  %*s", static_cast<int>(widths[c + 1]), table.columns[c].c_str());
  }
  std::printf("\n");
  for (const auto& row : table.rows) {
    std::printf("  %-*s", static_cast<int>(widths[0]), row.name.c_str());
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      std::printf("  %*s", static_cast<int>(widths[c + 1]), row.cells[c].c_str());
    }
    std::printf("\n");
  }
  for (const auto& note : table.notes) std::printf("  %s\n", note.c_str());
  std::fflush(stdout);
}

namespace {
// Escapes quotes and backslashes only, so a"b becomes "a\"b"; names, titles and notes should hold
// no control characters.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}
}  // namespace

void WriteJson(const std::string& path, const std::vector<Table>& tables) {
  if (path.empty()) return;
  std::ofstream out(path, std::ios::trunc);
  out << "{\"cores\":" << CoreCount() << ",\"load\":" << MachineLoad() << ",\"tables\":[";
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const Table& table = tables[t];
    out << (t ? "," : "") << "{\"title\":" << Quoted(table.title) << ",\"rows\":[";
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      const Row& row = table.rows[r];
      out << (r ? "," : "") << "{\"name\":" << Quoted(row.name);
      // Figures become members of the row object beside its name, so a key must be unique in its
      // row and not be "name". The stream's default precision keeps six significant digits:
      // 1234567 is written as 1.23457e+06.
      for (const auto& [key, value] : row.figures) out << "," << Quoted(key) << ":" << value;
      out << "}";
    }
    out << "],\"notes\":[";
    for (std::size_t n = 0; n < table.notes.size(); ++n) out << (n ? "," : "") << Quoted(table.notes[n]);
    out << "]}";
  }
  out << "]}\n";
}

std::string JsonPath(int argc, char** argv) {
  // Stopping one short guarantees that a value follows the flag. A trailing --json therefore
  // yields an empty path, for which WriteJson writes nothing.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--json") return argv[i + 1];
  }
  return {};
}

}  // namespace bench
