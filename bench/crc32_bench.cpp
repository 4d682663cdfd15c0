// CRC-32 throughput: ours (as the framework runs it), zlib's, and the plain
// byte-wise table loop, side by side on the same buffers in one run.
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "bench/bench_report.hpp"
#include "utils/portable/crc32.hpp"

int main(int argc, char** argv) {
  const std::size_t sizes[] = {64, 4096, 64 * 1024, 1024 * 1024};
  const char* names[] = {"64 B", "4 KiB", "64 KiB", "1 MiB"};
  bench::Table table{"CRC-32 throughput (MB/s)", {"ours", "zlib", "table loop", "ours/zlib", "same result"}, {}, {}};
  std::vector<unsigned char> buffer(1024 * 1024);
  std::uint32_t seed = 12345;
  for (auto& b : buffer) b = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);

  bool targets_met = true;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t size = sizes[i];
    const std::uint64_t iterations = std::max<std::uint64_t>(20, (256ull << 20) / size / 8);
    volatile std::uint32_t sink = 0;
    const double ours = bench::BestSecondsPerCall([&](std::uint64_t) { sink = sink + utils::crc32(buffer.data(), size); }, iterations);
    const double zlib = bench::BestSecondsPerCall(
        [&](std::uint64_t) { sink = sink + static_cast<std::uint32_t>(crc32(0L, buffer.data(), static_cast<uInt>(size))); },
        iterations);
    const double table_loop = bench::BestSecondsPerCall(
        [&](std::uint64_t) { sink = sink + utils::crc32_impl::Table(0, buffer.data(), size); }, iterations / 4 + 1);
    const bool same = utils::crc32(buffer.data(), size) == crc32(0L, buffer.data(), static_cast<uInt>(size)) &&
                      utils::crc32_impl::Table(0, buffer.data(), size) == utils::crc32(buffer.data(), size);
    auto mbps = [&](double seconds) { return static_cast<double>(size) / seconds / 1e6; };
    const double ratio = zlib / ours;
    if (size >= 64 * 1024 && ratio < 5.0) targets_met = false;
    table.rows.push_back({names[i],
                          {bench::Fixed(mbps(ours), 0), bench::Fixed(mbps(zlib), 0), bench::Fixed(mbps(table_loop), 0),
                           bench::Fixed(ratio, 2) + "x", same ? "yes" : "NO"},
                          {{"bytes", static_cast<double>(size)},
                           {"ours_mb_s", mbps(ours)},
                           {"zlib_mb_s", mbps(zlib)},
                           {"table_mb_s", mbps(table_loop)},
                           {"ours_over_zlib", ratio},
                           {"same_result", same ? 1.0 : 0.0}}});
    if (!same) targets_met = false;
  }
  table.notes.push_back(std::string("carry-less multiply path: ") + (utils::crc32_impl::HasClmul() ? "in use" : "not available"));
  table.notes.push_back(std::string("target: at least 5x zlib at 64 KiB and 1 MiB, identical results: ") +
                        (targets_met ? "met" : "NOT met"));
  bench::Print(table);
  bench::WriteJson(bench::JsonPath(argc, argv), {table});
  return 0;
}
