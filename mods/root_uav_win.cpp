/*
 * Recovers the command list from its integer handle and records one graphics root binding.
 */
#include "mods/root_uav.hpp"

#include <windows.h>
#include <d3d12.h>

namespace mods::shader {

void SetGraphicsRootUnorderedAccessView(std::uint64_t native_command_list, std::uint32_t parameter,
                                        std::uint64_t gpu_address) {
  // The cast takes no reference, so the caller keeps the list alive.
  auto* native = reinterpret_cast<ID3D12GraphicsCommandList*>(static_cast<std::uintptr_t>(native_command_list));
  native->SetGraphicsRootUnorderedAccessView(parameter, gpu_address);
}

}  // namespace mods::shader
