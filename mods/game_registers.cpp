/*
 * Keeps a shadow copy of what the game pushes into the block's Direct3D 9 float registers and
 * replays it on request. The push handler filters by the layout and parameter that D3D9Path stored
 * in the device data, then writes the overlapping registers into a heap record hung on the command
 * list as private data. GameSetBlockRegisters and PutBackGameRegisters read that record, and the
 * destroy handler frees it. Nothing is kept until WatchGameRegisters has run.
 */
#include "mods/game_registers.hpp"

#include <atomic>
#include <new>

#include "mods/device_data.hpp"
#include "mods/fixed_slots.hpp"
#include "utils/boundary.hpp"
#include "utils/log.hpp"

namespace mods::shader {

namespace {

namespace fs = mods::fixed_slots;
using host::event;
using utils::boundary::Guarded;
using utils::log_text::Handle;
using utils::log_text::Line;

constexpr host::guid kRegistersKey{0x5d0a3e71, 0x9c42, 0x4b8e, {0x91, 0x3f, 0x2a, 0x6c, 0x70, 0xd4, 0x18, 0xe5}};

std::atomic<bool> g_watching{false};

// The list's record (on Direct3D 9 the device is its own command list: the
// key differs from the device record's).
const host::guid& RegistersKey() {
  static const host::guid key = ModuleKey(kRegistersKey);
  return key;
}
// Dereferences `cmd`, so callers rule out null first. A null result means no push has reached the
// block on this list yet.
fs::GameRegisters* RegistersOf(host::command_list* cmd) {
  return reinterpret_cast<fs::GameRegisters*>(cmd->get_private_data(RegistersKey()));
}

// The device's record when the list is Direct3D 9's and the block has registers.
const ShaderModDeviceData* D3D9Data(host::command_list* cmd) {
  host::device* device = cmd != nullptr ? cmd->get_device() : nullptr;
  if (device == nullptr || device->get_api() != host::device_api::d3d9) return nullptr;
  const ShaderModDeviceData* data = DeviceData(device);
  return data != nullptr && data->d3d9_block_registers != 0 && data->d3d9_pixel_param >= 0 ? data : nullptr;
}

// The game's push of pixel float constants: what lands in the block's registers is kept.
void OnGamePush(host::command_list* cmd, std::uint32_t, host::pipeline_layout layout, std::uint32_t param,
                std::uint32_t first, std::uint32_t count, const void* values) {
  // Fewer than 4 values make no whole register, so count / 4 would be 0.
  if (values == nullptr || count < 4) return;
  const ShaderModDeviceData* data = D3D9Data(cmd);
  // The block itself is pushed through a layout of its own, so this test keeps its values from
  // being stored as the game's.
  if (data == nullptr || !(layout == data->d3d9_host_layout) ||
      param != static_cast<std::uint32_t>(data->d3d9_pixel_param)) {
    return;
  }
  // The host writes count / 4 whole registers from first / 4.
  const std::uint64_t from = first / 4, to = from + count / 4;
  const std::uint64_t block = data->d3d9_block_register;
  // Both ranges are half-open. With a block at c220 of 4 registers, first 872 and count 16 give
  // 218 to 222 and go on, while first 864 gives 216 to 220 and stops here, before a record is
  // allocated.
  if (from >= block + data->d3d9_block_registers || to <= block) return;
  fs::GameRegisters* kept = RegistersOf(cmd);
  if (kept == nullptr) {
    kept = new (std::nothrow) fs::GameRegisters();
    if (kept == nullptr) return;
    cmd->set_private_data(RegistersKey(), reinterpret_cast<std::uintptr_t>(kept));
    const std::uint32_t last = data->d3d9_block_register + data->d3d9_block_registers - 1;
    // Logged only when the record is created, not at every push.
    utils::log::Warning(Line("mods::shader::OnPushConstants", "the game sets pixel float registers c",
                             data->d3d9_block_register, "..c", last, " of the block on ",
                             Handle(reinterpret_cast<std::uintptr_t>(cmd)),
                             ": its values are put back after each replaced draw"));
  }
  fs::NoteGamePush(*kept, data->d3d9_block_register, data->d3d9_block_registers, first, count,
                   static_cast<const std::uint32_t*>(values));
}

void OnListDestroyed(host::command_list* cmd) {
  if (cmd == nullptr) return;
  fs::GameRegisters* kept = RegistersOf(cmd);
  if (kept == nullptr) return;
  // Cleared before the delete, so no lookup can return the freed record.
  cmd->set_private_data(RegistersKey(), 0);
  delete kept;
}

}  // namespace

void WatchGameRegisters() {
  if (g_watching.exchange(true)) return;
  host::RegisterEvent<event::push_constants>(Guarded<&OnGamePush>);
  host::RegisterEvent<event::destroy_command_list>(Guarded<&OnListDestroyed>);
}

void UnwatchGameRegisters() {
  if (!g_watching.exchange(false)) return;
  host::UnregisterEvent<event::push_constants>(Guarded<&OnGamePush>);
  host::UnregisterEvent<event::destroy_command_list>(Guarded<&OnListDestroyed>);
}

bool GameSetBlockRegisters(host::command_list* cmd) {
  if (!g_watching.load(std::memory_order_relaxed) || cmd == nullptr) return false;
  const fs::GameRegisters* kept = RegistersOf(cmd);
  // A record can exist with no bit set, when the pushes touched only registers past the 64 that
  // are kept.
  return kept != nullptr && kept->set != 0;
}

void PutBackGameRegisters(host::command_list* cmd) {
  const ShaderModDeviceData* data = D3D9Data(cmd);
  const fs::GameRegisters* kept = data != nullptr ? RegistersOf(cmd) : nullptr;
  if (kept == nullptr) return;
  const auto param = static_cast<std::uint32_t>(data->d3d9_pixel_param);
  // Going run by run leaves out registers the game never set, whose stored zeros would otherwise
  // be pushed. The record is not changed, so the same values serve the next draw too.
  fs::ForEachGameRun(*kept, data->d3d9_block_register,
                     [&](std::uint32_t reg, std::uint32_t registers, const std::uint32_t* values) {
                       // Registers become 32-bit values here: a run of 2 from c220 is pushed as
                       // first 880, count 8.
                       cmd->push_constants(host::shader_stage::pixel, data->d3d9_host_layout, param, reg * 4,
                                           registers * 4, values);
                     });
}

}  // namespace mods::shader
