// A shared type's name as POSIX names a shared-memory object or semaphore:
// the Windows session prefix "Local\" becomes the leading "/".
#pragma once

#include <string>
#include <string_view>

namespace utils::platform {

inline std::string PosixName(const std::string& name) {
  constexpr std::string_view kSession = "Local\\";
  const std::string_view rest =
      std::string_view(name).substr(name.compare(0, kSession.size(), kSession) == 0 ? kSession.size() : 0);
  return "/" + std::string(rest);
}

}  // namespace utils::platform
