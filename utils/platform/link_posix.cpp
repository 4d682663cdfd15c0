#include "utils/platform/link.hpp"

#include <dlfcn.h>

namespace utils::platform {

// No browser is started and no command built: a host that wants to see the
// address exports the recorder.
void OpenLink(const char* address) {
  if (address == nullptr) return;
  if (void* recorder = dlsym(RTLD_DEFAULT, kOpenLinkRecorderSymbol); recorder != nullptr) {
    reinterpret_cast<OpenLinkRecorderFn>(recorder)(address);
  }
}

}  // namespace utils::platform
