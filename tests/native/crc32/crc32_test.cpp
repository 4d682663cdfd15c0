// utils::crc32 against zlib's crc32 on every short length at every alignment
// within a cache line, on long lengths around the paths' block sizes, over
// splits and next to inaccessible memory; through the dispatching entry and
// through each path directly. Built natively (under the sanitizers) and for
// Windows (under Wine).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "utils/crc32/crc32.hpp"

namespace {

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
    {"Wide", &utils::crc32_impl::Wide},
    {"Avx512", &utils::crc32_impl::Avx512},
};

// Reports the first few differences only: one broken step fails thousands of cases.
struct Mismatches {
  int count = 0;
  void Check(const char* path, std::size_t length, std::size_t offset, std::uint32_t got, std::uint32_t want) {
    if (got == want || ++count > 10) return;
    ADD_FAILURE() << path << " length " << length << " offset " << offset << ": " << std::hex << got << " instead of "
                  << want;
  }
};

// Every length up to several 256-byte strides, so that each path's short
// input, masked end, single-block loop, chains and their joining all meet
// every remainder; at every offset within a cache line.
TEST(Crc32, EqualsZlibOnEveryShortLengthAndAlignment) {
  const unsigned char* base = Bytes().data();
  Mismatches mismatches;
  for (std::size_t offset = 0; offset < 64; ++offset) {
    for (std::size_t length = 0; length <= 1100; ++length) {
      const std::uint32_t want = Zlib(0, base + offset, length);
      for (const NamedPath& p : kPaths)
        mismatches.Check(p.name, length, offset, p.path(0, base + offset, length), want);
    }
  }
}

TEST(Crc32, EqualsZlibOnLongLengths) {
  const unsigned char* base = Bytes().data();
  constexpr std::size_t kLengths[] = {4095,        4096,        4097,     65535,         65536,
                                      65536 + 255, 65536 + 321, 1u << 20, (1u << 20) + 3};
  Mismatches mismatches;
  for (std::size_t length : kLengths) {
    for (std::size_t offset : {0, 1, 17, 63}) {
      const std::uint32_t want = Zlib(0, base + offset, length);
      for (const NamedPath& p : kPaths)
        mismatches.Check(p.name, length, offset, p.path(0, base + offset, length), want);
    }
  }
  // The one-argument form is the same CRC from a fresh register.
  EXPECT_EQ(utils::crc32(base + 5, 4096), Zlib(0, base + 5, 4096));
}

TEST(Crc32, ContinuesAnEarlierCrcAsZlibDoes) {
  const unsigned char* base = Bytes().data();
  const std::size_t total = 70000;
  for (const NamedPath& p : kPaths) {
    for (std::size_t split : {0, 1, 3, 17, 63, 64, 65, 255, 256, 300, 1000, 65536, 70000}) {
      SCOPED_TRACE(std::string(p.name) + " split " + std::to_string(split));
      const std::uint32_t first = p.path(0, base, split);
      EXPECT_EQ(p.path(first, base + split, total - split), Zlib(0, base, total));
    }
    // Many short pieces, each continuing the last.
    std::uint32_t crc = 0;
    for (std::size_t at = 0, piece = 1; at < 5000; at += piece, piece = piece % 97 + 1) {
      crc = p.path(crc, base + at, std::min(piece, 5000 - at));
    }
    EXPECT_EQ(crc, Zlib(0, base, 5000)) << p.name << " in pieces";
  }
}

// Two pages of readable bytes between inaccessible pages.
class GuardedPages {
 public:
  GuardedPages() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    base_ = static_cast<unsigned char*>(VirtualAlloc(nullptr, 4 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(base_, page_, PAGE_NOACCESS, &old);
    VirtualProtect(base_ + 3 * page_, page_, PAGE_NOACCESS, &old);
#else
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 4 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = map == MAP_FAILED ? nullptr : static_cast<unsigned char*>(map);
    if (base_ != nullptr) {
      mprotect(base_, page_, PROT_NONE);
      mprotect(base_ + 3 * page_, page_, PROT_NONE);
    }
#endif
  }
  ~GuardedPages() {
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    if (base_ != nullptr) munmap(base_, 4 * page_);
#endif
  }
  unsigned char* begin() const { return base_ + page_; }
  unsigned char* end() const { return base_ + 3 * page_; }
  bool ok() const { return base_ != nullptr; }

 private:
  std::size_t page_ = 0;
  unsigned char* base_ = nullptr;
};

// Inputs that start right after, or end right before, memory that may not
// be read: a path that loads a whole vector beyond the input would fault.
TEST(Crc32, ReadsNoByteOutsideTheInput) {
  GuardedPages pages;
  ASSERT_TRUE(pages.ok());
  std::memcpy(pages.begin(), Bytes().data(), static_cast<std::size_t>(pages.end() - pages.begin()));
  Mismatches mismatches;
  for (std::size_t length = 0; length <= 600; ++length) {
    const unsigned char* first = pages.begin();
    const unsigned char* last = pages.end() - length;
    const std::uint32_t want_first = Zlib(0, first, length), want_last = Zlib(0, last, length);
    for (const NamedPath& p : kPaths) {
      mismatches.Check(p.name, length, 0, p.path(0, first, length), want_first);
      mismatches.Check(p.name, length, static_cast<std::size_t>(last - first), p.path(0, last, length), want_last);
    }
  }
}

TEST(Crc32, KnownValues) {
  // The standard check value, and inputs with no bits set or all bits set.
  const char* check = "123456789";
  EXPECT_EQ(utils::crc32(check, 9), 0xcbf43926u);
  const std::vector<unsigned char> zeros(1000, 0), ones(1000, 0xff);
  for (const NamedPath& p : kPaths) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(p.path(0, check, 9), 0xcbf43926u);
    EXPECT_EQ(p.path(0, zeros.data(), zeros.size()), Zlib(0, zeros.data(), zeros.size()));
    EXPECT_EQ(p.path(0, ones.data(), ones.size()), Zlib(0, ones.data(), ones.size()));
    // A null buffer answers zlib's initial value, whatever the register.
    EXPECT_EQ(p.path(0x12345678u, nullptr, 16), Zlib(0x12345678u, nullptr, 0));
  }
  EXPECT_EQ(utils::crc32(nullptr, 0), 0u);
}

}  // namespace
