// The process heap: blocks that any module of the process may free, also
// after the module that allocated them has unloaded. Shared stores allocate
// from it. Each call returns null when memory runs out.
#pragma once

#if defined(_WIN32)
#include "utils/platform/heap_win.hpp"
#else
#include "utils/platform/heap_posix.hpp"
#endif
