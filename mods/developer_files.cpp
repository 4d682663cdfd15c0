/*
 * Tells what kind of shader a block of bytecode is, writes it to a file named after its hash, and
 * reads such files back as replacements. FileName and ParseLiveName are the two halves of one
 * naming scheme, so a dump of a known kind can be edited and loaded under the name it was given.
 * Kind detection looks only at leading bytes, part codes or the absence of NULs, while
 * CheckLiveBytes walks the structure before a live file's bytes are kept. The checks return an
 * empty string for acceptance and otherwise the reason for refusal. No state is kept between
 * calls.
 */
#include "mods/developer_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace mods::developer {

namespace {

namespace fs = std::filesystem;

// Copies with memcpy because the offset may be unaligned. Nothing is bounds-checked here: the
// caller must have shown that four bytes exist at that offset.
std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

bool IsContainer(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 32 && std::memcmp(bytes.data(), "DXBC", 4) == 0;
}

// The part codes of a container whose part table lies inside it.
bool HasPart(std::span<const std::uint8_t> bytes, const char* code) {
  // Needs the 32 bytes IsContainer checks for; with fewer, this read and the subtraction below
  // would go out of range.
  const std::uint32_t parts = Word(bytes, 28);
  // Dividing the room left avoids overflow from multiplying an untested count: 44 bytes leave 12
  // after the header, so at most 3 table entries.
  if (parts > (bytes.size() - 32) / 4) return false;
  for (std::uint32_t i = 0; i < parts; ++i) {
    const std::uint32_t at = Word(bytes, 32 + std::size_t{i} * 4);
    if (at <= bytes.size() && bytes.size() - at >= 8 && std::memcmp(bytes.data() + at, code, 4) == 0) return true;
  }
  return false;
}

constexpr std::uint32_t kSpirvMagic = 0x07230203;
constexpr std::uint32_t kD3D9End = 0x0000FFFF;

bool IsD3D9(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || bytes.size() % 4 != 0) return false;
  const std::uint32_t token = Word(bytes, 0);
  const std::uint32_t major = (token >> 8) & 0xff;
  // For example 0xFFFE0300 has the high half 0xFFFE and major version 3, so it passes; 0xFFFE0400
  // does not.
  return (token >> 16 == 0xffff || token >> 16 == 0xfffe) && major >= 1 && major <= 3;
}

bool IsText(std::span<const std::uint8_t> bytes) {
  return !bytes.empty() && std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) == bytes.end();
}

// The order of the checks matters: each one proves that the reads after it stay inside the file.
std::string CheckContainer(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 32) return "shorter than a container header (32 bytes)";
  if (std::memcmp(bytes.data(), "DXBC", 4) != 0) return "no DXBC container (bad magic)";
  const std::uint32_t total = Word(bytes, 24);
  if (total != bytes.size()) {
    return "the container says " + std::to_string(total) + " bytes, the file has " + std::to_string(bytes.size());
  }
  const std::uint32_t parts = Word(bytes, 28);
  if (parts == 0) return "the container has no parts";
  if (parts > (bytes.size() - 32) / 4) return "the part table runs past the end of the file";
  bool shader = false;
  for (std::uint32_t i = 0; i < parts; ++i) {
    const std::uint32_t at = Word(bytes, 32 + std::size_t{i} * 4);
    // A part must begin after the table, so with 2 parts the lowest offset allowed is 40. It also
    // needs 8 bytes for its code and size, which keeps the subtraction in the size check below
    // from wrapping.
    if (at < 32 + std::size_t{parts} * 4 || at > bytes.size() || bytes.size() - at < 8) {
      return "part " + std::to_string(i) + " starts past the end of the file";
    }
    const std::uint32_t size = Word(bytes, at + 4);
    if (size > bytes.size() - at - 8) return "part " + std::to_string(i) + " runs past the end of the file";
    const std::string_view code(reinterpret_cast<const char*>(bytes.data() + at), 4);
    // Remembers the find instead of returning, so that the parts after it are still
    // bounds-checked.
    shader = shader || code == "SHDR" || code == "SHEX" || code == "DXIL";
  }
  if (!shader) return "the container holds no shader part (SHDR, SHEX or DXIL)";
  return {};
}

std::string CheckSpirv(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 20 || Word(bytes, 0) != kSpirvMagic) return "no SPIR-V module (bad magic)";
  if (bytes.size() % 4 != 0) return "not a whole number of 32-bit words";
  const std::size_t words = bytes.size() / 4;
  // Instructions follow the five-word header. Each one's first word holds its length in the high
  // 16 bits: 0x00040015 moves on by 4 words. A file with only the header passes.
  for (std::size_t i = 5; i < words;) {
    const std::size_t count = Word(bytes, i * 4) >> 16;
    // A count of zero would leave the index where it is and loop forever.
    if (count == 0) return "an instruction of no words at word " + std::to_string(i);
    if (count > words - i) return "the instruction at word " + std::to_string(i) + " runs past the end of the file";
    i += count;
  }
  return {};
}

std::string CheckD3D9(std::span<const std::uint8_t> bytes) {
  if (!IsD3D9(bytes)) return "no Direct3D 9 shader (bad version token)";
  // IsD3D9 has already ensured at least 8 bytes in whole words, so the last word can be read.
  if (Word(bytes, bytes.size() - 4) != kD3D9End) return "no end token";
  return {};
}

std::string Reason(const std::error_code& error) { return error ? error.message() : "unknown error"; }

std::string ErrnoReason(const char* fallback) {
  const int e = errno;
  return e != 0 ? std::strerror(e) : fallback;
}

// False means either different bytes or a file that could not be opened; only the second sets
// *error, and WriteDump tells them apart by that.
bool SameBytes(const fs::path& path, std::span<const std::uint8_t> bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read it: " + ErrnoReason("open failed");
    return false;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<std::uint8_t> there((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return there.size() == bytes.size() && std::equal(there.begin(), there.end(), bytes.begin());
}

}  // namespace

const char* KindName(ShaderKind kind) {
  switch (kind) {
    case ShaderKind::dxbc: return "DXBC";
    case ShaderKind::dxil: return "DXIL";
    case ShaderKind::spirv: return "SPIR-V";
    case ShaderKind::glsl: return "GLSL";
    case ShaderKind::d3d9: return "D3D9";
    case ShaderKind::unknown: break;
  }
  return "unknown";
}

const char* Extension(ShaderKind kind) {
  switch (kind) {
    case ShaderKind::dxbc:
    // Both kinds share one extension because both are DXBC containers; CheckContainer accepts
    // either by its part codes.
    case ShaderKind::dxil: return ".cso";
    case ShaderKind::spirv: return ".spv";
    case ShaderKind::glsl: return ".glsl";
    case ShaderKind::d3d9: return ".d3d9";
    case ShaderKind::unknown: break;
  }
  // ParseLiveName does not know this extension, so a dump of unknown kind is refused as a live
  // file.
  return ".bin";
}

// The text test comes last and only for OpenGL, since it is the weakest: it accepts whatever has
// no zero byte. HasPart may run only once IsContainer has passed.
ShaderKind KindOf(const void* code, std::size_t size, bool opengl) {
  if (code == nullptr || size == 0) return ShaderKind::unknown;
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(code), size);
  if (IsContainer(bytes)) return HasPart(bytes, "DXIL") ? ShaderKind::dxil : ShaderKind::dxbc;
  if (size >= 20 && Word(bytes, 0) == kSpirvMagic) return ShaderKind::spirv;
  if (IsD3D9(bytes)) return ShaderKind::d3d9;
  if (opengl && IsText(bytes)) return ShaderKind::glsl;
  return ShaderKind::unknown;
}

std::string FileName(std::uint32_t hash, ShaderKind kind) {
  char name[16];
  // Padding to eight digits gives the fixed width ParseLiveName expects: 0x1A2B becomes
  // 0x00001A2B. Ten characters and the terminator fit the buffer.
  std::snprintf(name, sizeof name, "0x%08X", static_cast<unsigned>(hash));
  return name + std::string(Extension(kind));
}

std::optional<LiveName> ParseLiveName(std::string_view name) {
  // Eleven characters cover the prefix, eight digits and at least one more, so the indexing and
  // substr below stay in range.
  if (name.size() < 11 || name[0] != '0' || (name[1] != 'x' && name[1] != 'X')) return std::nullopt;
  std::uint32_t hash = 0;
  for (std::size_t i = 2; i < 10; ++i) {
    const char c = name[i];
    std::uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else return std::nullopt;
    hash = hash << 4 | digit;
  }
  // Everything after the eighth digit must match an extension exactly, in lower case; a ninth
  // digit therefore makes the name invalid.
  const std::string_view extension = name.substr(10);
  for (const char* known : {".cso", ".spv", ".glsl", ".d3d9"}) {
    if (extension == known) return LiveName{hash, std::string(extension)};
  }
  return std::nullopt;
}

std::string CheckLiveBytes(std::string_view extension, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return "empty file";
  if (bytes.size() > kLiveFileLimit) return "larger than 4 MiB";
  if (extension == ".cso") return CheckContainer(bytes);
  if (extension == ".spv") return CheckSpirv(bytes);
  if (extension == ".d3d9") return CheckD3D9(bytes);
  if (extension == ".glsl") return IsText(bytes) ? std::string() : "not text (a NUL byte)";
  return "not a shader file";
}

// A missing folder gives an empty result without an error. Refused files stay in the list with
// their reason but without bytes, so the caller can show them.
LiveFolder ReadLiveFolder(const fs::path& folder) {
  LiveFolder out;
  std::error_code error;
  if (!fs::exists(folder, error)) return out;
  fs::directory_iterator it(folder, error);
  if (error) {
    out.error = "cannot read " + PathToUtf8(folder) + ": " + Reason(error);
    return out;
  }
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    LiveFile file;
    file.name = PathToUtf8(it->path().filename());
    const std::optional<LiveName> named = ParseLiveName(file.name);
    // Kept apart from the iteration's error code, so that trouble with one file does not end the
    // loop or get reported as a folder failure.
    std::error_code status;
    if (!it->is_regular_file(status)) continue;
    if (!named) {
      file.refused = "not named 0x12345678 with .cso, .spv, .glsl or .d3d9";
      out.files.push_back(std::move(file));
      continue;
    }
    file.hash = named->hash;
    // The size is tested before reading so that a huge file is never loaded; CheckLiveBytes tests
    // the bytes really read once more.
    const std::uintmax_t size = fs::file_size(it->path(), status);
    if (status) {
      file.refused = "cannot read it: " + Reason(status);
    } else if (size > kLiveFileLimit) {
      file.refused = "larger than 4 MiB";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      if (!in) {
        file.refused = "cannot read it: " + ErrnoReason("open failed");
      } else {
        file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        file.refused = CheckLiveBytes(named->extension, file.bytes);
      }
    }
    if (!file.refused.empty()) file.bytes.clear();
    out.files.push_back(std::move(file));
  }
  // A failed increment ends the loop, but the files gathered before it are still returned along
  // with the error.
  if (error) out.error = "cannot read " + PathToUtf8(folder) + ": " + Reason(error);
  // Directory order is unspecified; sorting first makes the winner among duplicates predictable.
  // Given valid files 0x0000ABCD.cso and 0x0000abcd.spv, upper case sorts first and the .spv is
  // refused.
  std::sort(out.files.begin(), out.files.end(), [](const LiveFile& a, const LiveFile& b) { return a.name < b.name; });
  // One shader, one file: a second file naming the same hash is refused.
  for (std::size_t i = 0; i < out.files.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      // A refused file does not claim its hash, so a valid file later in the order can still take
      // it.
      if (!out.files[i].refused.empty() || !out.files[j].refused.empty() || out.files[i].hash != out.files[j].hash) {
        continue;
      }
      out.files[i].refused = "names the same shader as " + out.files[j].name;
      out.files[i].bytes.clear();
    }
  }
  return out;
}

// Never overwrites an existing file. When a step fails, only the reason is set and the result
// keeps its initial value.
DumpOutcome WriteDump(const fs::path& folder, std::uint32_t hash, ShaderKind kind,
                      std::span<const std::uint8_t> bytes) {
  DumpOutcome outcome;
  outcome.path = folder / FileName(hash, kind);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    outcome.reason = "cannot make the folder: " + Reason(error);
    return outcome;
  }
  if (fs::exists(outcome.path, error)) {
    std::string read_error;
    if (SameBytes(outcome.path, bytes, &read_error)) {
      outcome.result = DumpResult::already_there;
    } else if (!read_error.empty()) {
      outcome.reason = read_error;
    } else {
      outcome.result = DumpResult::other_bytes_there;
      outcome.reason = "a file with other bytes is there; it is left as it is";
    }
    return outcome;
  }
  // Writing under a temporary name and renaming at the end means the final name never stands for a
  // half-written dump, which a later call would take for other bytes.
  fs::path part = outcome.path;
  part += ".part";
  {
    // Cleared so that a failure below does not report a code left by an earlier call.
    errno = 0;
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) {
      outcome.reason = "cannot write: " + ErrnoReason("open failed");
      return outcome;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    out.close();
    // Tested after flush and close, because buffered data may fail to reach the disk only then.
    if (!out) {
      outcome.reason = "cannot write: " + ErrnoReason("the write failed");
      fs::remove(part, error);
      return outcome;
    }
  }
  fs::rename(part, outcome.path, error);
  if (error) {
    outcome.reason = "cannot rename the written file: " + Reason(error);
    std::error_code ignored;
    fs::remove(part, ignored);
    return outcome;
  }
  outcome.result = DumpResult::written;
  return outcome;
}

fs::path PathFromUtf8(std::string_view text) {
  // Goes through char8_t because a path built from plain char is read in the native narrow
  // encoding, which on Windows need not be UTF-8.
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string PathToUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace mods::developer
