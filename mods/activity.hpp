// What the draw-time binding notes for a status display: per custom shader
// and for the injected block, flags of the current frame. The draw path only
// makes single relaxed stores here, and only to a flag that does not hold
// the value yet; whoever shows the facts takes the flags once per frame
// (exchange with 0) and keeps its own history.
#pragma once

#include <atomic>
#include <cstdint>

namespace mods::shader {

// Lives in the shader's record of the mod's table. Mutable: the draw path
// holds the record as const. A copy starts with nothing noted, so records
// copied into the table at attach begin clean.
struct ShaderActivity {
  mutable std::atomic<std::uint8_t> matched{0};   // a command ran with a pipeline that contains the shader
  mutable std::atomic<std::uint8_t> replaced{0};  // ...and the replacement pipeline was in place for it

  ShaderActivity() = default;
  ShaderActivity(const ShaderActivity&) {}
  ShaderActivity& operator=(const ShaderActivity&) { return *this; }
};

// The block's fate at the commands of replaced shaders.
struct InjectionActivity {
  std::atomic<std::uint8_t> whole{0};     // the whole block was pushed for a replaced command
  std::atomic<std::uint32_t> cut_to{0};   // not 0: a push for a replaced command sent only this many values
  std::atomic<std::uint8_t> refused{0};   // a matched command's layout holds no injected block
};
inline InjectionActivity injection_activity;

// A value already there is only read: recording threads that draw the same
// shader then share the cache line instead of taking it from each other, and
// a flag costs one store per frame.
template <typename T>
inline void Note(std::atomic<T>& flag, T value) {
  if (flag.load(std::memory_order_relaxed) != value) flag.store(value, std::memory_order_relaxed);
}

}  // namespace mods::shader
