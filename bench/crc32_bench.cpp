// CRC-32 throughput: ours (as the framework runs it, the path chosen at run
// time), zlib's, and the plain byte-wise loop over the standard 256-entry
// table, side by side in alternating rounds on the same buffers.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/bench_report.hpp"
#include "utils/crc32.hpp"

namespace {

// The textbook loop: one table step per byte.
struct ByteTable {
  std::uint32_t t[256];
  ByteTable() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
  }
};
const ByteTable kByteTable;

std::uint32_t ByteWise(const unsigned char* p, std::size_t length) {
  std::uint32_t reg = 0xffffffffu;
  for (std::size_t i = 0; i < length; ++i) reg = (reg >> 8) ^ kByteTable.t[(reg ^ p[i]) & 0xff];
  return ~reg;
}

std::uint32_t Zlib(const unsigned char* p, std::size_t length) {
  return static_cast<std::uint32_t>(crc32(0L, p, static_cast<uInt>(length)));
}

// Every length from 0 to 4096 at every offset 0 to 15, then some long ones:
// ours, the byte-wise loop and zlib give one answer.
std::size_t Mismatches(const std::vector<unsigned char>& buffer) {
  std::size_t bad = 0;
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t length = 0; length <= 4096; ++length) {
      const unsigned char* p = buffer.data() + offset;
      const std::uint32_t z = Zlib(p, length);
      if (utils::crc32(p, length) != z || ByteWise(p, length) != z) ++bad;
    }
  }
  for (std::size_t length : {65535u, 65536u, 65537u, 1048575u, 1048576u - 16u}) {
    const std::uint32_t z = Zlib(buffer.data() + 3, length);
    if (utils::crc32(buffer.data() + 3, length) != z) ++bad;
  }
  return bad;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t sizes[] = {64, 4096, 64 * 1024, 1024 * 1024};
  const char* names[] = {"64 B", "4 KiB", "64 KiB", "1 MiB"};
  bench::Table table{"CRC-32 throughput (MB/s)",
                     {"ours", "zlib", "byte-wise loop", "ours/zlib", "ours/loop", "same result"},
                     {},
                     {}};
  std::vector<unsigned char> buffer(1024 * 1024 + 64);
  std::uint32_t seed = 12345;
  for (auto& b : buffer) b = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);

  const std::size_t mismatches = Mismatches(buffer);
  bool targets_met = mismatches == 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t size = sizes[i];
    const unsigned char* data = buffer.data();
    // About 64 MiB per contender and round.
    const std::uint64_t iterations = std::max<std::uint64_t>(16, (64ull << 20) / size);
    volatile std::uint32_t sink = 0;
    const auto [ours, zlib, loop] = bench::Interleaved(
        iterations, 7,
        [&](std::uint64_t n) {
          for (std::uint64_t k = 0; k < n; ++k) sink = sink + utils::crc32(data, size);
        },
        [&](std::uint64_t n) {
          for (std::uint64_t k = 0; k < n; ++k) sink = sink + Zlib(data, size);
        },
        [&](std::uint64_t n) {
          // The byte-wise loop is slow: a tenth of the calls gives the same precision.
          for (std::uint64_t k = 0; k < n / 10 + 1; ++k) sink = sink + ByteWise(data, size);
        });
    const double loop_seconds = loop * static_cast<double>(iterations) / static_cast<double>(iterations / 10 + 1);
    const bool same = utils::crc32(data, size) == Zlib(data, size) && ByteWise(data, size) == Zlib(data, size);
    auto mbps = [&](double seconds) { return static_cast<double>(size) / seconds / 1e6; };
    const double ratio = zlib / ours;
    if (size >= 64 * 1024 && ratio < 5.0) targets_met = false;
    if (!same) targets_met = false;
    table.rows.push_back({names[i],
                          {bench::Fixed(mbps(ours), 0), bench::Fixed(mbps(zlib), 0), bench::Fixed(mbps(loop_seconds), 0),
                           bench::Fixed(ratio, 2) + "x", bench::Fixed(loop_seconds / ours, 1) + "x",
                           same ? "yes" : "NO"},
                          {{"bytes", static_cast<double>(size)},
                           {"ours_mb_s", mbps(ours)},
                           {"zlib_mb_s", mbps(zlib)},
                           {"byte_loop_mb_s", mbps(loop_seconds)},
                           {"ours_over_zlib", ratio},
                           {"ours_over_byte_loop", loop_seconds / ours},
                           {"same_result", same ? 1.0 : 0.0}}});
  }
  const char* path = !utils::crc32_impl::HasClmul()      ? "byte table (8 bytes a step)"
                     : utils::crc32_impl::HasWideClmul() ? "VPCLMULQDQ (256-bit) from 256 bytes, PCLMULQDQ below"
                                                         : "PCLMULQDQ";
  table.notes.push_back(std::string("path chosen at run time: ") + path + "; zlib " + zlibVersion());
  table.notes.push_back("identical to zlib on every length 0-4096 at offsets 0-15 and five long buffers: " +
                        std::string(mismatches == 0 ? "yes" : "NO (" + std::to_string(mismatches) + " differ)"));
  table.notes.push_back(std::string("target: at least 5x zlib at 64 KiB and 1 MiB, identical results: ") +
                        (targets_met ? "met" : "NOT met"));
  bench::Print(table);
  bench::WriteJson(bench::JsonPath(argc, argv), {table});
  return 0;
}
