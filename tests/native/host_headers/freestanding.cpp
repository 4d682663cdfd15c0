// The host's interface as we declare it, compiled for the host's own target
// (MSVC x64) with no C++ library at all: the interface headers may include
// only the C-level headers, and their layout checks must hold under the
// host's record layout rules, not only under GCC's.
#include "host/events.hpp"
#include "host/exports.hpp"
#include "host/objects.hpp"
#include "host/types.hpp"
