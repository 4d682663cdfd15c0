// Checks of this host's objects against the host's own binary interface.
#pragma once

#include "tests/host_e2e/e2e_objects.hpp"

namespace e2e {

void CheckObjectSlots(Device& device, CommandList& cmd, CommandQueue& queue, SwapChain& chain, EffectRuntime& runtime);

}  // namespace e2e
