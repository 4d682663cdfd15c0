// The portable CRC-32 path and the reference of the others: the standard
// table, with seven more derived from it so that a step consumes 8 bytes.
#include <cstring>

#include "utils/crc32/crc32.hpp"
#include "utils/crc32/crc32_fold.hpp"

namespace utils {

namespace {

// The standard table (entry i is the register after shifting byte i in) and
// seven more derived from it.
struct Tables {
  std::uint32_t t[8][256];
  Tables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? crc32_fold::kPolynomial ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xff];
    }
  }
};
const Tables& T() {
  static const Tables tables;
  return tables;
}

}  // namespace

std::uint32_t crc32_fold::TableRegister(std::uint32_t reg, const unsigned char* p, std::size_t length) {
  const auto& t = T().t;
  while (length != 0 && (reinterpret_cast<std::uintptr_t>(p) & 7) != 0) {
    reg = (reg >> 8) ^ t[0][(reg ^ *p++) & 0xff];
    --length;
  }
  while (length >= 8) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= reg;  // little-endian: the first byte is the lowest
    reg = t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^ t[4][lo >> 24] ^ t[3][hi & 0xff] ^
          t[2][(hi >> 8) & 0xff] ^ t[1][(hi >> 16) & 0xff] ^ t[0][hi >> 24];
    p += 8;
    length -= 8;
  }
  while (length-- != 0) reg = (reg >> 8) ^ t[0][(reg ^ *p++) & 0xff];
  return reg;
}

std::uint32_t crc32_impl::Table(std::uint32_t crc, const void* data, std::size_t length) {
  if (data == nullptr) return 0;  // as zlib: a null buffer asks for the initial value
  return ~crc32_fold::TableRegister(~crc, static_cast<const unsigned char*>(data), length);
}

}  // namespace utils
