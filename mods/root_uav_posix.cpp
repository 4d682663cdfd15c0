/*
 * Satisfies the call with an empty body, ignoring all three arguments.
 */
#include "mods/root_uav.hpp"

namespace mods::shader {

void SetGraphicsRootUnorderedAccessView(std::uint64_t, std::uint32_t, std::uint64_t) {}

}  // namespace mods::shader
