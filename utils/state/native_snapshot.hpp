// What a Direct3D 9, 10 or 11 device holds that the host's events do not
// tell (samplers, vertex and index buffers, viewports), read from the native
// device for a state snapshot. These are Windows calls: natively there is no
// native device and nothing is read.
#pragma once

#include <cstdint>

#include "host/types.hpp"
#include "utils/state/state.hpp"

namespace utils::state {

void ReadNativeState(host::device_api api, std::uint64_t native, Snapshot& out);

}  // namespace utils::state
