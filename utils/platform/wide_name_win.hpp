// A kernel object's name as Windows takes it: wide, in the 128 characters the
// shared types' names are formatted into.
#pragma once

#include <cstddef>
#include <string>

namespace utils::platform {

constexpr std::size_t kWideNameCapacity = 128;

inline void WideName(const std::string& name, wchar_t (&out)[kWideNameCapacity]) {
  std::size_t i = 0;
  for (; i < name.size() && i + 1 < kWideNameCapacity; ++i) out[i] = static_cast<wchar_t>(name[i]);
  out[i] = L'\0';
}

}  // namespace utils::platform
