// The reader/writer lock of the stores: eight bytes, all-zero when free, so
// a zero-filled shared payload holds ready locks. A Windows slim
// reader/writer lock there; natively a lock of the same size over one word.
#pragma once

#if defined(_WIN32)
#include "utils/platform/rw_lock_win.hpp"
#else
#include "utils/platform/rw_lock_posix.hpp"
#endif

static_assert(sizeof(utils::platform::rw_lock) == 8);
