/*
 * Formats numbers for log lines, zero-padded to a fixed width in hex or as plain decimals.
 */
#include "utils/log_text.hpp"

#include <cstdio>

namespace utils::log_text {

std::string Handle(std::uint64_t handle) {
  // "0x", 16 digits and the terminator take 19 bytes, so nothing is cut off.
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(handle));
  return text;
}

std::string Hash(std::uint32_t hash) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(hash));
  return text;
}

std::string Decimal(std::uint64_t value) { return std::to_string(value); }

std::string Address(const void* address) {
  return std::to_string(reinterpret_cast<std::uintptr_t>(address));
}

}  // namespace utils::log_text
