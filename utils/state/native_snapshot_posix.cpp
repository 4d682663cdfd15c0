/*
 * Provides ReadNativeState without Windows: it leaves the snapshot as given.
 */
#include "utils/state/native_snapshot.hpp"

namespace utils::state {

void ReadNativeState(host::device_api, std::uint64_t, Snapshot&) {}

}  // namespace utils::state
