#include "utils/module_exit.hpp"

#include <version>  // names the C++ runtime

#if defined(_WIN32) && defined(__GLIBCXX__)
// The runtime's own release of what it keeps (the emergency exception pool);
// it has no header of its own.
namespace __gnu_cxx {
void __freeres();
}
#endif

namespace utils {

// Natively the C++ runtime is the process's shared one, which other modules
// still use: its reserve stays.
void ReleaseRuntimeReserves() {
#if defined(_WIN32) && defined(__GLIBCXX__)
  __gnu_cxx::__freeres();
#endif
}

}  // namespace utils
