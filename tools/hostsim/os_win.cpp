// The simulator's operating-system needs on Windows (os.hpp).
#include "tools/hostsim/os.hpp"

#include <windows.h>
#include <psapi.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace hostsim::os {

namespace {

std::wstring Wide(const std::string& s) {
  std::wstring w(s.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(),
                                    static_cast<int>(w.size()));
  w.resize(n > 0 ? n : 0);
  return w;
}

}  // namespace

Module OpenModule(const std::string& path, std::string& error) {
  HMODULE handle = LoadLibraryW(Wide(path).c_str());
  if (handle == nullptr) {
    error = "error " + std::to_string(GetLastError());
    return {};
  }
  MODULEINFO info{};
  GetModuleInformation(GetCurrentProcess(), handle, &info, sizeof info);
  const auto base = reinterpret_cast<std::uintptr_t>(info.lpBaseOfDll);
  return {handle, base, base + info.SizeOfImage};
}

void CloseModule(const Module& module) { FreeLibrary(static_cast<HMODULE>(module.handle)); }

bool StartModule(const Module&) { return true; }
void StopModule(const Module&) {}

void* Symbol(const Module& module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module.handle), name));
}

std::uintptr_t ModuleAt(const void* address) {
  HMODULE owner = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCWSTR>(address), &owner);
  return reinterpret_cast<std::uintptr_t>(owner);
}

std::string ModuleFile(std::uintptr_t base) {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(reinterpret_cast<HMODULE>(base), path, MAX_PATH);
  return std::string(path, n);
}

std::uintptr_t ProgramBase() { return reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)); }

std::string CompanionPath(const std::string& stem) {
  const std::string program = ModuleFile(0);
  const auto slash = program.find_last_of("\\/");
  return (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "\\" + stem + ".dll";
}

std::uint32_t ProcessId() { return GetCurrentProcessId(); }

const void* SharedMappingHead(const std::string& name, bool& exists) {
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
  exists = mapping != nullptr;
  if (mapping == nullptr) return nullptr;
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(void*));
  const void* head = nullptr;
  if (view != nullptr) {
    std::memcpy(&head, view, sizeof head);
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return head;
}

std::size_t Readable(const void* address, std::size_t limit) {
  MEMORY_BASIC_INFORMATION info{};
  if (VirtualQuery(address, &info, sizeof info) == 0 || info.State != MEM_COMMIT ||
      (info.Protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE)) == 0) {
    return 0;
  }
  const std::size_t room =
      static_cast<std::size_t>(static_cast<const char*>(info.BaseAddress) + info.RegionSize -
                               static_cast<const char*>(address));
  return room < limit ? room : limit;
}

void* BlockBeforeGuardPage(std::size_t bytes) {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const std::size_t page = system.dwPageSize;
  const std::size_t pages = (bytes + page - 1) / page + 1;
  auto* base = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, pages * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  DWORD was = 0;
  if (base == nullptr || VirtualProtect(base + (pages - 1) * page, page, PAGE_NOACCESS, &was) == 0) return nullptr;
  return base + (pages - 1) * page - bytes;
}

// Root on the machine under Wine writes into read-only folders: the Unix
// tool sets the immutable flag too. Wine does not wait for it to end.
bool SetImmutable(const std::string& folder, bool immutable) {
  const std::wstring wide = Wide(folder);
  if (immutable) SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY);
  using UnixName = char* (*)(const WCHAR*);
  static const auto unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return false;
  char* name = unix_name(wide.c_str());
  if (name == nullptr) return false;
  std::string command = std::string("/usr/bin/chattr ") + (immutable ? "+i" : "-i") + " \"" + name + "\"";
  HeapFree(GetProcessHeap(), 0, name);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, 30000);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return true;
}

bool CanWriteInto(const std::string& folder) {
  const std::wstring probe = Wide(folder + "\\hostsim-probe.tmp");
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// Mapped views count once per allocation; heap bytes are the busy entries of
// every heap of the process.
Usage MeasureUsage() {
  Usage f;
  MEMORY_BASIC_INFORMATION info{};
  const char* address = nullptr;
  const void* last_view = nullptr;
  while (VirtualQuery(address, &info, sizeof info) == sizeof info) {
    if (info.State == MEM_COMMIT && info.Type == MEM_MAPPED && info.AllocationBase != last_view) {
      ++f.mappings;
      last_view = info.AllocationBase;
    }
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) f.private_bytes += static_cast<long long>(info.RegionSize);
    const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
    if (next <= address) break;
    address = next;
  }
  std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
  heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
  for (HANDLE heap : heaps) {
    if (!HeapLock(heap)) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) f.heap_bytes += static_cast<long long>(entry.cbData);
    }
    HeapUnlock(heap);
  }
  return f;
}

// The add-ons are gone and nothing else needs tearing down.
void Exit(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace hostsim::os
