#include "utils/module_exit.hpp"

#include <version>  // names the C++ runtime

#if defined(__GLIBCXX__)
// The runtime's own release of what it keeps (the emergency exception pool);
// it has no header of its own.
namespace __gnu_cxx {
void __freeres();
}
#endif

namespace utils {

void ReleaseRuntimeReserves() {
#if defined(__GLIBCXX__)
  __gnu_cxx::__freeres();
#endif
}

}  // namespace utils
