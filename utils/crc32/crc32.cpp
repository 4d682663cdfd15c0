// The CRC-32 entry: the widest path the machine runs, chosen at the first
// call and then called through one pointer.
#include "utils/crc32/crc32.hpp"

#include <atomic>

#include "utils/crc32/crc32_fold.hpp"

namespace utils {

namespace {

using Path = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);

struct Choice {
  Path path;
  const char* name;
};

Choice Choose() {
  if (crc32_impl::HasAvx512Clmul()) return {&crc32_fold::Avx512Crc, "VPCLMULQDQ (512-bit), every length"};
  if (crc32_impl::HasWideClmul()) return {&crc32_impl::Wide, "VPCLMULQDQ (256-bit) from 256 bytes, PCLMULQDQ below"};
  if (crc32_impl::HasClmul()) return {&crc32_impl::Clmul, "PCLMULQDQ from 64 bytes, byte table below"};
  return {&crc32_impl::Table, "byte table (8 bytes a step)"};
}

std::uint32_t Resolve(std::uint32_t crc, const void* data, std::size_t length);

// Constant-initialised, so that a CRC taken by another file's static
// initialiser finds it ready; relaxed, since every thread that resolves
// stores the same pointer.
std::atomic<Path> chosen{&Resolve};

std::uint32_t Resolve(std::uint32_t crc, const void* data, std::size_t length) {
  const Path path = Choose().path;
  chosen.store(path, std::memory_order_relaxed);
  return path(crc, data, length);
}

}  // namespace

const char* crc32_impl::PathName() { return Choose().name; }

std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t length) {
  return chosen.load(std::memory_order_relaxed)(crc, data, length);
}

std::uint32_t crc32(const void* data, std::size_t length) { return crc32(0, data, length); }

}  // namespace utils
