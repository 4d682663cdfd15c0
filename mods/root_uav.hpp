// Direct3D 12's root unordered-access view, set on the native command list:
// the host has no call of its own for it. A Windows call: natively there is
// no native command list and nothing is set.
#pragma once

#include <cstdint>

namespace mods::shader {

void SetGraphicsRootUnorderedAccessView(std::uint64_t native_command_list, std::uint32_t parameter,
                                        std::uint64_t gpu_address);

}  // namespace mods::shader
