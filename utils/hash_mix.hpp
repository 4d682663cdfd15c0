// Key hashing shared by every table of the framework. Tables that several
// modules share must agree bit for bit on where a key lives, so the hash is
// ours (not the standard library's) and the same in every build.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

namespace utils::hash_mix {

// The 64-bit finaliser of MurmurHash3: every input bit reaches every output
// bit, so the top bits (sub-map choice) and the low bits (slot) are both good
// even for handles that differ only in a few bits.
constexpr std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// Order-dependent combination of two raw hashes, for compound keys.
constexpr std::uint64_t Combine(std::uint64_t seed, std::uint64_t value) {
  return Mix(seed + 0x9e3779b97f4a7c15ull + (value << 6) + (value >> 2)) ^ value;
}

}  // namespace utils::hash_mix

namespace utils {

// Raw hash of a key before mixing: integers and enums by value, host handles
// by their 64-bit value, anything else through an ADL-found HashValue(key).
template <typename K>
struct key_hash {
  std::uint64_t operator()(const K& key) const {
    if constexpr (std::is_enum_v<K> || std::is_integral_v<K>) {
      return static_cast<std::uint64_t>(key);
    } else if constexpr (std::is_pointer_v<K>) {
      return reinterpret_cast<std::uintptr_t>(key);
    } else if constexpr (requires { { key.handle } -> std::convertible_to<std::uint64_t>; }) {
      return key.handle;
    } else {
      return HashValue(key);
    }
  }
};

}  // namespace utils
