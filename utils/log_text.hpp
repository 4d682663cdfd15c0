// Text forms shared by every log line: handles in 16 hex digits, shader
// hashes in 8, counts and addresses as unsigned decimals.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace utils::log_text {

// "0x" + 16 lower-case hex digits, for layout, pipeline and device handles.
std::string Handle(std::uint64_t handle);
// "0x" + 8 lower-case hex digits, for CRC-32 shader hashes.
std::string Hash(std::uint32_t hash);
// Unsigned decimal, for counts and addresses.
std::string Decimal(std::uint64_t value);
std::string Address(const void* address);

// ---- Whole lines ------------------------------------------------------------------------

namespace detail {
inline void Append(std::string& out, std::string_view text) { out += text; }
inline void Append(std::string& out, char c) { out += c; }
// Integers in decimal, signed ones with their sign.
template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>)
void Append(std::string& out, T value) {
  if constexpr (std::is_signed_v<T>) out += std::to_string(value);
  else out += Decimal(value);
}
}  // namespace detail

// The pieces one after the other: texts as they stand, integers in decimal.
template <typename... Pieces>
std::string Join(const Pieces&... pieces) {
  std::string out;
  (detail::Append(out, pieces), ...);
  return out;
}

// A whole line: "where(" + the pieces + ")", where being the qualified name
// of the function that logs.
template <typename... Pieces>
std::string Line(std::string_view where, const Pieces&... pieces) {
  return Join(where, '(', pieces..., ')');
}
// The same closed with " )", as some lines are.
template <typename... Pieces>
std::string SpacedLine(std::string_view where, const Pieces&... pieces) {
  return Join(where, '(', pieces..., " )");
}

}  // namespace utils::log_text
