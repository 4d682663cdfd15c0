#include "utils/platform/link.hpp"

#include <windows.h>
#include <shellapi.h>

namespace utils::platform {

// The shell's execute record as this 64-bit module passes it.
static_assert(sizeof(SHELLEXECUTEINFOA) == 112);

void OpenLink(const char* address) {
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = 0;
  info.lpVerb = "open";
  info.lpFile = address;
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteExA(&info);
}

}  // namespace utils::platform
