// What the draw-time binding hands back for one command, and its per-thread
// storage (opened by attach before the listeners are published).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mods/shader_mod.hpp"
#include "utils/state/state.hpp"

namespace mods::shader {

// The command list's state before the block was pushed, to put the game's
// constant buffer back into the slot afterwards (Direct3D 10 and 11).
struct ConstantBufferSnapshot {
  std::unique_ptr<utils::state::Snapshot> snapshot;
  std::int32_t slot = -1;
};

struct CommandOutcome {
  bool skip = false;  // cancel the command
  const CommandCallback* after = nullptr;  // the record's after_draw
  std::vector<ConstantBufferSnapshot> snapshots;
  bool put_back_registers = false;  // Direct3D 9: the game's values in the block's registers
};

void OpenDrawStorage();
void CloseDrawStorage();

}  // namespace mods::shader
