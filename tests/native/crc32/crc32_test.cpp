// utils::crc32 against zlib's crc32 on a table of lengths and misalignments,
// through the dispatching entry and through each path directly. Built
// natively (under the sanitizers) and for Windows (under Wine).
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "utils/crc32.hpp"

namespace {

// Lengths around every block size the paths use (8-byte table steps, 16-byte
// folds, 64-byte and 256-byte chains) and one large odd length.
constexpr std::size_t kLengths[] = {0, 1, 3, 4, 7, 8, 15, 16, 63, 64, 255, 256, 257, 4095, 4096, (1u << 20) + 3};
constexpr std::size_t kOffsets[] = {0, 1, 3, 7, 8, 15, 16, 31};

const std::vector<unsigned char>& Bytes() {
  static const std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> b((1u << 20) + 3 + 64);
    std::uint32_t seed = 0x9e3779b9u;
    for (auto& byte : b) byte = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);
    return b;
  }();
  return bytes;
}

std::uint32_t Zlib(std::uint32_t crc, const unsigned char* data, std::size_t length) {
  return static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(length)));
}

using Path = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);
struct NamedPath {
  const char* name;
  Path path;
};
const NamedPath kPaths[] = {
    {"crc32", [](std::uint32_t c, const void* d, std::size_t n) { return utils::crc32(c, d, n); }},
    {"Table", &utils::crc32_impl::Table},
    {"Clmul", &utils::crc32_impl::Clmul},
};

TEST(Crc32, EqualsZlibOnEveryLengthAndAlignment) {
  const unsigned char* base = Bytes().data();
  for (const NamedPath& p : kPaths) {
    for (std::size_t length : kLengths) {
      for (std::size_t offset : kOffsets) {
        SCOPED_TRACE(std::string(p.name) + " length " + std::to_string(length) + " offset " + std::to_string(offset));
        EXPECT_EQ(p.path(0, base + offset, length), Zlib(0, base + offset, length));
      }
    }
  }
  // The one-argument form is the same CRC from a fresh register.
  EXPECT_EQ(utils::crc32(base + 5, 4096), Zlib(0, base + 5, 4096));
}

TEST(Crc32, ContinuesAnEarlierCrcAsZlibDoes) {
  const unsigned char* base = Bytes().data();
  const std::size_t total = 70000;
  for (const NamedPath& p : kPaths) {
    for (std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{300}, std::size_t{65536}, total}) {
      SCOPED_TRACE(std::string(p.name) + " split " + std::to_string(split));
      const std::uint32_t first = p.path(0, base, split);
      EXPECT_EQ(p.path(first, base + split, total - split), Zlib(0, base, total));
    }
  }
}

TEST(Crc32, KnownValues) {
  // The standard check value, and inputs with no bits set or all bits set.
  const char* check = "123456789";
  EXPECT_EQ(utils::crc32(check, 9), 0xcbf43926u);
  const std::vector<unsigned char> zeros(1000, 0), ones(1000, 0xff);
  EXPECT_EQ(utils::crc32(zeros.data(), zeros.size()), Zlib(0, zeros.data(), zeros.size()));
  EXPECT_EQ(utils::crc32(ones.data(), ones.size()), Zlib(0, ones.data(), ones.size()));
  // A null buffer answers zlib's initial value, whatever the register.
  EXPECT_EQ(utils::crc32(nullptr, 0), 0u);
  EXPECT_EQ(utils::crc32(0x12345678u, nullptr, 16), Zlib(0x12345678u, nullptr, 0));
}

}  // namespace
