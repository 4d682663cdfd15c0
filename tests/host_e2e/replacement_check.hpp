// The host's look at a pipeline the add-on creates from a game's
// description: it must be the game's description in every field but the
// pixel shader, and point at nothing of the game's, which the game freed or
// is about to free.
#pragma once

#include <cstdint>

#include "tests/host_e2e/game.hpp"

namespace e2e {

// While set, the host raises init_pipeline of the game's pipeline name, whose
// description kept holds a copy of.
void RaisingInit(const char* name, const game::Pipeline* kept);
void InitRaised();

// Checks what the add-on handed to device::create_pipeline against the
// description of the pipeline being initialised; answers false when no
// pipeline is being initialised.
bool CheckReplacementDescription(uint32_t count, const host::pipeline_subobject* subobjects);

}  // namespace e2e
