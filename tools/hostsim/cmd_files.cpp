// Scenario commands about the files beside the host's configuration, as the
// player and the operating system handle them: the host's base path, folders
// made, made read-only or removed, files written, and what a file holds.
// Paths are under the base path (ReShadeGetBasePath's answer).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/hostsim/descriptions.hpp"
#include "tools/hostsim/os.hpp"
#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim.hpp"
#include "tools/hostsim/sim_objects.hpp"

namespace hostsim {
namespace {

namespace fs = std::filesystem;

// An absolute path is refused because joining it with operator/ would discard the base path. The
// ".." test is a plain substring search, so a name such as "a..b" is refused as well. An empty
// string passes and means the base path itself.
fs::path Under(const std::string& relative) {
  const fs::path path(relative);
  if (path.is_absolute() || relative.find("..") != std::string::npos) {
    throw ScenarioError("a path under the base path, not '" + relative + "'");
  }
  return fs::path(BasePath()) / path;
}

std::string Text(const fs::path& path) { return path.generic_string(); }

// Folders made read-only for the operating system, writable again at the end.
std::set<std::string>& Locked() {
  // Entries are the full path strings built from Under, so remove finds a folder here when it is
  // spelled as make-folder had it, under the same base path.
  static std::set<std::string> locked;
  return locked;
}

struct Unlock {
  ~Unlock() {
    for (const std::string& folder : Locked()) os::SetImmutable(folder, false);
  }
} g_unlock_at_exit;

// Turns the CONTENT word into bytes: container:ps:64 splits into three fields and asks for a ps
// container with the number 64. A form with the wrong number of fields matches no branch and ends
// up at ShaderBytes.
std::vector<std::uint8_t> Content(const std::string& written) {
  const auto parts = Fields(written, ':');
  if (written == "empty") return {};
  if (parts[0] == "container" && parts.size() == 3) return ShaderContainer(parts[1], "DXIL", Number(parts[2]));
  if (parts[0] == "spirv-module" && parts.size() == 3) return SpirvModule(parts[1], Number(parts[2]));
  if (parts[0] == "bad-magic" && parts.size() == 2) {
    std::vector<std::uint8_t> bytes = ShaderContainer("ps", "DXIL", Number(parts[1]));
    // Everything else, size included, stays as in the ps container built for the same number, so
    // the first byte is the one difference a reader has to notice.
    bytes[0] = 'X';
    return bytes;
  }
  if (parts[0] == "past-end" && parts.size() == 2) {
    // A part that says it is longer than what follows it.
    std::vector<std::uint8_t> bytes = ShaderContainer("ps", "DXIL", Number(parts[1]));
    // The size of the whole container is more than can follow a field inside it: with 200 bytes in
    // all, the field claims 200 while 156 remain after byte 43. The container must hold at least
    // 44 bytes for the write.
    const std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
    std::memcpy(bytes.data() + 40, &size, sizeof size);
    return bytes;
  }
  if (parts[0] == "copy" && parts.size() == 2) {
    // The source obeys the same path rule as the target. Binary mode keeps Windows from
    // translating line ends, which would change size and CRC.
    std::ifstream in(Under(parts[1]), std::ios::binary);
    if (!in) throw ScenarioError("cannot read '" + parts[1] + "'");
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // ShaderBytes is given the scenario's folder here, not the base path that copy: uses.
  return ShaderBytes(written, State().scenario_dir);
}

// A file that cannot be opened is a normal answer, not a ScenarioError, so a scenario can expect
// its absence. The name is printed as written, which keeps the location of the base path out of
// the line.
void PrintFile(const std::string& relative, const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Emit("file " + relative + ": none");
    return;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Emit("file " + relative + ": " + std::to_string(bytes.size()) + " bytes, crc " + Hex8(Crc32(bytes.data(), bytes.size())));
}

}  // namespace

HOSTSIM_COMMAND("base-path", "base-path FOLDER   what ReShadeGetBasePath answers from now on: FOLDER beside the "
                             "configuration file, made if missing") {
  const std::string folder = Word(line, 0);
  std::error_code error;
  // Made absolute first, since a bare file name has an empty parent_path.
  const fs::path config = fs::absolute(State().config.path, error);
  const fs::path path = config.parent_path() / folder;
  fs::create_directories(path, error);
  if (error) throw ScenarioError("cannot make '" + Text(path) + "': " + error.message());
  {
    // Both fields change under one lock, so a reader that holds it never sees the flag set with
    // the old path.
    std::lock_guard guard(State().lock);
    State().base_path = path.string();
    State().base_path_set = true;
  }
  Emit("host base path " + folder);
}

HOSTSIM_COMMAND("make-folder", "make-folder PATH [readonly]   the player makes a folder under the base path; "
                               "readonly: the operating system refuses to write into it") {
  const std::string relative = Word(line, 0);
  const fs::path path = Under(relative);
  std::error_code error;
  fs::create_directories(path, error);
  if (error) throw ScenarioError("cannot make '" + relative + "': " + error.message());
  const bool readonly = WordCount(line) > 1 && Word(line, 1) == "readonly";
  if (readonly) {
    // This has to be the name of the file os::CanWriteInto tries with, or a probe left behind
    // would go unnoticed below.
    const fs::path probe = path / "hostsim-probe.tmp";
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    bool writable = true;
    // Up to four attempts, each waiting at most 600 times 50 ms, or thirty seconds plus the
    // checks, for the lock to show.
    for (int attempt = 0; attempt < 4 && writable; ++attempt) {
      // Listed before the wait, so a folder whose flag takes effect only after the command gave up
      // can still be unlocked by remove. Repeating the insert on a later attempt changes nothing
      // in a set.
      if (os::SetImmutable(path.string(), true)) Locked().insert(path.string());
      // Wine does not wait for a Unix process to end: look until it took effect.
      for (int i = 0; i < 600 && (writable = os::CanWriteInto(path.string())); ++i) pause();
      // Two ways out: the wait ran out, with writable still true and the throw below, or the
      // folder is locked and holds no leftover probe.
      if (writable || !fs::exists(probe, error)) break;
      // The flag took hold while a probe was open, so closing it could not
      // delete it: unlock, take the probe out and lock again.
      writable = true;
      os::SetImmutable(path.string(), false);
      // fs::remove returns true only when it deleted something, so this loop also waits for the
      // unlocking to take effect.
      for (int i = 0; i < 600 && !fs::remove(probe, error); ++i) pause();
    }
    if (writable) throw ScenarioError("cannot make '" + relative + "' read-only");
  }
  Emit("os folder " + relative + (readonly ? " (read-only)" : ""));
}

HOSTSIM_COMMAND("remove", "remove PATH   the player deletes a file or a folder with all it holds") {
  const std::string relative = Word(line, 0);
  const fs::path path = Under(relative);
  // Only a folder that make-folder locked is unlocked, and the wait is skipped if the request
  // fails. When the wait runs out, remove_all is tried all the same and reports its own error.
  if (Locked().erase(path.string()) != 0 && os::SetImmutable(path.string(), false)) {
    for (int i = 0; i < 600 && !os::CanWriteInto(path.string()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::error_code error;
  // Removing a path that does not exist is no error for remove_all, so the command succeeds on it.
  fs::remove_all(path, error);
  if (error) throw ScenarioError("cannot remove '" + relative + "': " + error.message());
  Emit("os removed " + relative);
}

HOSTSIM_COMMAND("write-file",
                "write-file PATH CONTENT   the player puts a file under the base path. CONTENT: a shader as for "
                "pipelines (crc:, dxil:, spirv:, bytes:, file:), container:STAGE:SIZE (a DXIL container), "
                "spirv-module:STAGE:SIZE, bad-magic:SIZE, past-end:SIZE (a part longer than the file), empty, "
                "copy:PATH") {
  const std::string relative = Word(line, 0);
  // Built before the target is opened, because opening truncates it: copy:PATH naming the target
  // itself still reads the old bytes, and a bad CONTENT throws with the disk untouched.
  const std::vector<std::uint8_t> bytes = Content(Word(line, 1));
  const fs::path path = Under(relative);
  std::error_code error;
  // The error is not looked at here; a folder that could not be made shows as a failed open in the
  // check after close.
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer and sets the fail bit if that fails, so the one check below covers
  // open, write and flush.
  out.close();
  if (!out) throw ScenarioError("cannot write '" + relative + "'");
  Emit("os wrote " + relative + ": " + std::to_string(bytes.size()) + " bytes, crc " +
       Hex8(Crc32(bytes.data(), bytes.size())));
}

HOSTSIM_COMMAND("file", "file PATH   print a file's size and CRC-32 (or that there is none)") {
  const std::string relative = Word(line, 0);
  PrintFile(relative, Under(relative));
}

HOSTSIM_COMMAND("files", "files FOLDER   print every file of a folder, by name, with its size and CRC-32") {
  const std::string relative = Word(line, 0);
  const fs::path folder = Under(relative);
  std::error_code error;
  std::vector<std::string> names;
  // A folder that cannot be opened sets error and gives a count of 0 rather than a ScenarioError.
  // Subfolders are not entered.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified; sorting makes the transcript repeatable.
  std::sort(names.begin(), names.end());
  Emit("files " + relative + ": " + std::to_string(names.size()));
  for (const std::string& name : names) PrintFile(relative + "/" + name, folder / name);
}

}  // namespace hostsim
