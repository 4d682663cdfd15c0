// Per-thread storage of the shader mod's handlers: the framework's
// fiber-local slots (utils/thread_storage.hpp).
#pragma once

#include "utils/thread_storage.hpp"

namespace mods::shader {

using utils::ThreadStorage;

}  // namespace mods::shader
