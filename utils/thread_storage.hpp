// Per-thread storage of handlers, one object per thread made on first use
// and freed when the thread ends; Close (at detach) frees every thread's, so
// the module can unload while game threads live on without leaving callbacks
// into it. Get is on every bind and draw: it costs a load or two.
#pragma once

#if defined(_WIN32)
#include "utils/platform/thread_storage_win.hpp"
#else
#include "utils/platform/thread_storage_posix.hpp"
#endif

namespace utils {

using platform::ThreadStorage;

}  // namespace utils
