// Reading a DXIL container (the "DXBC" file format) and the text of its
// disassembly, for the container checks.
//
// Layout: "DXBC", a 16-byte digest, version 1.0 (two uint16), total size,
// part count, then one offset per part; each part is a four-character code,
// its size and its data. The digest is the validator's signature: MD5 rounds
// over everything after the digest, with the container format's own padding.
#pragma once

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace container {

using Digest = std::array<std::uint8_t, 16>;

struct Header {
  Digest digest;
  std::uint32_t total_size;
  std::uint32_t part_count;
};

inline std::uint32_t U32(const std::vector<unsigned char>& b, size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

inline std::optional<Header> ReadHeader(const std::vector<unsigned char>& b) {
  if (b.size() < 32 || std::memcmp(b.data(), "DXBC", 4) != 0) return std::nullopt;
  Header h{};
  std::memcpy(h.digest.data(), b.data() + 4, 16);
  h.total_size = U32(b, 24);
  h.part_count = U32(b, 28);
  if (32 + size_t{h.part_count} * 4 > b.size()) return std::nullopt;
  return h;
}

inline std::multiset<std::string> PartNames(const std::vector<unsigned char>& b) {
  std::multiset<std::string> names;
  const auto header = ReadHeader(b);
  if (!header) return names;
  for (std::uint32_t i = 0; i < header->part_count; ++i) {
    const std::uint32_t at = U32(b, 32 + i * 4);
    if (size_t{at} + 8 > b.size()) break;
    names.insert(std::string(reinterpret_cast<const char*>(b.data() + at), 4));
  }
  return names;
}

namespace detail {

inline std::uint32_t Rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

inline void Md5Rounds(std::uint32_t state[4], const std::uint32_t x[16]) {
  static const std::uint32_t k[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
      0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
      0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
      0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
      0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
      0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
      0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
      0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
      0xeb86d391};
  static const int r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t f;
    int g;
    if (i < 16) f = (b & c) | (~b & d), g = i;
    else if (i < 32) f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
    else if (i < 48) f = b ^ c ^ d, g = (3 * i + 5) % 16;
    else f = c ^ (b | ~d), g = (7 * i) % 16;
    const std::uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + k[i] + x[g], r[i]);
    a = t;
  }
  state[0] += a, state[1] += b, state[2] += c, state[3] += d;
}

}  // namespace detail

// The container's digest of bytes 20.. : MD5's rounds, but the last block
// carries the bit count in its first word and (bytes * 2) | 1 in its last.
inline Digest RetailHash(const std::vector<unsigned char>& container) {
  const unsigned char* data = container.data() + 20;
  const std::uint32_t n = static_cast<std::uint32_t>(container.size() - 20);
  std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::uint32_t x[16];
  std::uint32_t done = 0;
  for (; n - done >= 64; done += 64) {
    std::memcpy(x, data + done, 64);
    detail::Md5Rounds(state, x);
  }
  const std::uint32_t rest = n - done;
  unsigned char block[64] = {};
  if (rest < 56) {
    std::memcpy(block + 4, data + done, rest);
    block[4 + rest] = 0x80;
  } else {
    std::memcpy(block, data + done, rest);
    block[rest] = 0x80;
    std::memcpy(x, block, 64);
    detail::Md5Rounds(state, x);
    std::memset(block, 0, 64);
  }
  std::memcpy(x, block, 64);
  x[0] = n << 3;
  x[15] = (n << 1) | 1;
  detail::Md5Rounds(state, x);
  Digest out;
  std::memcpy(out.data(), state, 16);
  return out;
}

inline std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// From the disassembly's second input table ("Name Index InterpMode DynIdx"):
// semantic name in capitals and index (e.g. "SV_POSITION0") to interpolation mode.
inline std::map<std::string, std::string> InputInterpolationModes(const std::string& text) {
  std::map<std::string, std::string> modes;
  std::istringstream in(text);
  bool input_table = false, in_rows = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find("; Input signature:") == 0) input_table = false, in_rows = false;
    if (line.find("InterpMode") != std::string::npos) {
      input_table = modes.empty();
      continue;
    }
    if (!input_table) continue;
    if (line.find("; ----") == 0) {
      in_rows = true;
      continue;
    }
    const auto w = Words(line);
    if (in_rows && w.size() <= 1) break;
    if (in_rows && w.size() >= 4) {
      std::string key = w[1] + w[2];
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      modes[key] = w[3];
    }
  }
  return modes;
}

// Instructions of the entry function in the disassembly: the lines of its body
// that are not labels, comments or blank.
inline unsigned InstructionCount(const std::string& text) {
  std::istringstream in(text);
  unsigned count = 0;
  bool body = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("define void @main()", 0) == 0) {
      body = true;
      continue;
    }
    if (!body) continue;
    if (line.rfind("}", 0) == 0) break;
    if (line.rfind("  ", 0) == 0 && line.find_first_not_of(' ') != std::string::npos &&
        line[line.find_first_not_of(' ')] != ';')
      ++count;
  }
  return count;
}

// Sample instructions per texture register in the disassembly ("t0" -> 9):
// each dx.op.sample* call is traced through annotateHandle to the binding
// that created its texture handle.
inline std::map<std::string, unsigned> SamplesPerTexture(const std::string& text) {
  std::map<std::string, std::string> handle;  // "%12" -> "t0"
  std::map<std::string, unsigned> samples;
  auto first_handle = [](const std::string& line) {
    const size_t at = line.find("%dx.types.Handle %");
    if (at == std::string::npos) return std::string();
    const size_t begin = at + 17;
    return line.substr(begin, line.find_first_of(",)", begin) - begin);
  };
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find(" = call ");
    const std::string result = eq == std::string::npos ? "" : Words(line.substr(0, eq)).back();
    if (line.find("@dx.op.createHandleFromBinding") != std::string::npos) {
      unsigned lower = 0, space = 0, kind = 0;
      const size_t at = line.find("ResBind {");
      if (at != std::string::npos)
        std::sscanf(line.c_str() + at, "ResBind { i32 %u, i32 %*u, i32 %u, i8 %u }", &lower, &space, &kind);
      if (kind == 0 && space == 0) handle[result] = std::string(1, 't').append(std::to_string(lower));
    } else if (line.find("@dx.op.annotateHandle") != std::string::npos) {
      const auto found = handle.find(first_handle(line));
      if (found != handle.end()) handle[result] = found->second;
    } else if (line.find("@dx.op.sample") != std::string::npos) {
      const auto found = handle.find(first_handle(line));
      if (found != handle.end()) ++samples[found->second];
    }
  }
  return samples;
}

}  // namespace container
