// Developer mode's files: what kind of bytecode a shader holds, the file name
// it is dumped under, the checks a live shader file passes before its bytes
// may reach the host, and the writing of dumps. A file name is built from the
// CRC-32 and a fixed extension only, so no outside text reaches a path. Pure:
// the standard library's files, no Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mods::developer {

enum class ShaderKind : std::uint8_t { unknown, dxbc, dxil, spirv, glsl, d3d9 };

// "DXBC", "DXIL", "SPIR-V", "GLSL", "D3D9" or "unknown".
const char* KindName(ShaderKind kind);
// ".cso" (DXBC and DXIL containers), ".spv", ".glsl", ".d3d9" or ".bin".
const char* Extension(ShaderKind kind);
// Read from the bytes: a DXBC container with a DXIL part is DXIL; SPIR-V by
// its magic; Direct3D 9 by its version token; on OpenGL, text is GLSL.
ShaderKind KindOf(const void* code, std::size_t size, bool opengl);

// "0x6BC6B2F3.cso": the hash in 8 upper-case hex digits and the kind's extension.
std::string FileName(std::uint32_t hash, ShaderKind kind);

// A live file is named like a dump: "0x" + 8 hex digits (either case) + one
// of the extensions a shader can be read from (".cso", ".spv", ".glsl",
// ".d3d9"). Anything else is no live file.
struct LiveName {
  std::uint32_t hash = 0;
  std::string extension;
};
std::optional<LiveName> ParseLiveName(std::string_view name);

// The largest live file read: no shader of a game comes near it.
inline constexpr std::uintmax_t kLiveFileLimit = 4u << 20;  // 4 MiB

// Empty when the bytes may go to the host as a shader of that extension;
// otherwise why not, in words for the panel. A container's size field and
// every part's offset and size must lie inside the file; SPIR-V needs its
// magic and whole instructions; GLSL no NUL byte; Direct3D 9 its version
// and end tokens.
std::string CheckLiveBytes(std::string_view extension, std::span<const std::uint8_t> bytes);

// One file of the live folder as read: its name, the shader it names, its
// bytes when they passed, or why it was refused.
struct LiveFile {
  std::string name;
  std::uint32_t hash = 0;
  std::vector<std::uint8_t> bytes;
  std::string refused;  // empty: in use
};
struct LiveFolder {
  std::vector<LiveFile> files;  // by name
  std::string error;            // the folder could not be read (a missing folder is none)
};
LiveFolder ReadLiveFolder(const std::filesystem::path& folder);

// Writing one dump: an existing file with the same bytes is left alone, one
// with other bytes is never overwritten; bytes go to a ".part" file first,
// renamed once whole, so a failed write leaves no half dump under the name.
enum class DumpResult { written, already_there, other_bytes_there, failed };
struct DumpOutcome {
  DumpResult result = DumpResult::failed;
  std::filesystem::path path;
  std::string reason;  // failed: why
};
DumpOutcome WriteDump(const std::filesystem::path& folder, std::uint32_t hash, ShaderKind kind,
                      std::span<const std::uint8_t> bytes);

// Paths to and from the host's UTF-8 text.
std::filesystem::path PathFromUtf8(std::string_view text);
std::string PathToUtf8(const std::filesystem::path& path);

}  // namespace mods::developer
