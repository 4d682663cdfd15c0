// Direct3D 9: the block's push writes whole float registers the game's own
// shaders may read. The game's pushes into them are kept per command list,
// and after a replaced draw that overwrote them they are pushed back, so the
// game's next draw sees its own constants.
#pragma once

#include <cstdint>

#include "host/objects.hpp"

namespace mods::shader {

// Registers the watch of the game's pushes (once, at the first Direct3D 9
// device: no other back end pays for the event) and withdraws it.
void WatchGameRegisters();
void UnwatchGameRegisters();

// True when the game set any of the block's registers on the list.
bool GameSetBlockRegisters(host::command_list* cmd);
// Pushes the game's values back into the block's registers it set.
void PutBackGameRegisters(host::command_list* cmd);

}  // namespace mods::shader
