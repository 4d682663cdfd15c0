// What the simulator asks of the operating system, so that the rest of it
// builds for Windows (os_win.cpp, under Wine) and natively (os_posix.cpp,
// under the sanitizers). A module is known by its base address: a Windows
// HMODULE is one, and a shared library's is what dladdr reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hostsim::os {

struct Module {
  void* handle = nullptr;         // what CloseModule takes
  std::uintptr_t base = 0, end = 0;  // its image while loaded
};

// Loads a module; on failure handle is null and error says why.
Module OpenModule(const std::string& path, std::string& error);
void CloseModule(const Module& module);
// Natively the host plays the loader's part in a module's start and end:
// the module's entry (OrvaneModuleEntry) with attach once it is loaded and
// known as Module, with detach before it closes. StartModule answers false
// when the module refused; it has been told detach then. On Windows the
// loader calls DllMain inside OpenModule and CloseModule, and these do
// nothing.
bool StartModule(const Module& module);
void StopModule(const Module& module);
void* Symbol(const Module& module, const char* name);

// The base of the module holding `address`, or 0.
std::uintptr_t ModuleAt(const void* address);
// The file a loaded module came from, or "".
std::string ModuleFile(std::uintptr_t base);
std::uintptr_t ProgramBase();
// The simulator's own modules (the host module, the decoy, the pad module)
// by stem: hostsim-host gives PROGRAM_DIR/hostsim-host.dll or .so.
std::string CompanionPath(const std::string& stem);

std::uint32_t ProcessId();

// The block a shared type's named mapping points at (its first pointer-sized
// value); `exists` is false when no add-on made the mapping. The name is the
// one utils::cross_addon::ObjectName gives.
const void* SharedMappingHead(const std::string& name, bool& exists);

// How many bytes from `address` on may be read, up to `limit`: 0 when the
// page is not readable.
std::size_t Readable(const void* address, std::size_t limit);

// `bytes` of writable memory whose end is followed by an inaccessible page,
// kept for the rest of the process.
void* BlockBeforeGuardPage(std::size_t bytes);

// A folder the operating system refuses to write into (read-only, and the
// file system's immutable flag, which stops root too), or writable again.
// True when the immutable flag was asked for; it may take effect later.
bool SetImmutable(const std::string& folder, bool immutable);
// Whether a file can be made in the folder now (the probe is removed again).
bool CanWriteInto(const std::string& folder);

// What the process holds: mapped views, committed private memory and the
// heap bytes in use (cmd_usage.cpp).
struct Usage {
  long long mappings = 0;
  long long private_bytes = 0;
  long long heap_bytes = 0;
  // False under a sanitizer, whose quarantine and shadow pages are most of
  // the private memory: only the allocator's count of live bytes is ours.
  bool private_is_ours = true;
};
Usage MeasureUsage();

// Ends the process at once with `code`. Natively the leak check runs first.
[[noreturn]] void Exit(int code);

}  // namespace hostsim::os
