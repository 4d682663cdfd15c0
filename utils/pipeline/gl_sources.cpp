#include "utils/pipeline/gl_sources.hpp"

#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "utils/crc32/crc32.hpp"

namespace utils::pipeline_util::gl_sources {

namespace {

// (device, hash of a replacement's source) -> the game's hash. Module-local:
// the module whose handlers the host calls sees both events of a shader.
std::mutex g_lock;
std::map<std::pair<host::device*, std::uint32_t>, std::uint32_t> g_replaced;

// The source without a terminating NUL the driver added.
std::uint32_t SourceHash(const void* code, std::size_t code_size) {
  const auto* bytes = static_cast<const unsigned char*>(code);
  if (code_size != 0 && bytes[code_size - 1] == 0) --code_size;
  return crc32(code, code_size);
}

}  // namespace

void NoteReplaced(host::device* device, const void* code, std::size_t code_size, std::uint32_t game_hash) {
  // A source handed to glShaderSource has no terminating NUL to leave out.
  const std::uint32_t hash = crc32(code, code_size);
  std::lock_guard guard(g_lock);
  try {
    g_replaced[{device, hash}] = game_hash;
  } catch (const std::bad_alloc&) {
    // Not noted: the program that links this source is not recognised.
  }
}

std::uint32_t LinkedHash(host::device* device, const void* code, std::size_t code_size, bool* replaced) {
  const std::uint32_t hash = SourceHash(code, code_size);
  std::lock_guard guard(g_lock);
  const auto it = g_replaced.find({device, hash});
  *replaced = it != g_replaced.end();
  return *replaced ? it->second : hash;
}

void ForgetDevice(host::device* device) {
  std::lock_guard guard(g_lock);
  std::erase_if(g_replaced, [&](const auto& entry) { return entry.first.first == device; });
}

}  // namespace utils::pipeline_util::gl_sources
