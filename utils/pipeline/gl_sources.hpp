// OpenGL shaders reach the pipeline tracking twice: at glShaderSource as a
// creation of one shader (the game's source, no terminating NUL), where a
// listener may put a replacement's source in, and at glLinkProgram as the
// program's init, with every attached shader's source read back from the
// driver (its terminating NUL counted, and a replaced source being the
// replacement's). A shader's identity is the hash of the source the game
// gave: at link it is the hash without the NUL, and for a source a listener
// put in, the game's hash noted when it did.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/objects.hpp"

namespace utils::pipeline_util::gl_sources {

// At creation: a listener replaced the game's source (game_hash) by code.
void NoteReplaced(host::device* device, const void* code, std::size_t code_size, std::uint32_t game_hash);
// At link: the identity of a source read back; replaced is set when it is
// the source a listener put in.
std::uint32_t LinkedHash(host::device* device, const void* code, std::size_t code_size, bool* replaced);
void ForgetDevice(host::device* device);

}  // namespace utils::pipeline_util::gl_sources
