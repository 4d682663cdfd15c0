// The few kernel32 functions this program calls, declared here because it is
// built without the Windows headers (and without any C or C++ library).
#pragma once

#include <cstddef>

extern "C" {
__declspec(dllimport) void* GetStdHandle(unsigned long which);
__declspec(dllimport) int WriteFile(void* file, const void* data, unsigned long size, unsigned long* written,
                                    void* overlapped);
[[noreturn]] __declspec(dllimport) void ExitProcess(unsigned code);
__declspec(dllimport) void* GetProcessHeap();
__declspec(dllimport) void* HeapAlloc(void* heap, unsigned long flags, size_t size);
__declspec(dllimport) int HeapFree(void* heap, unsigned long flags, void* block);
__declspec(dllimport) void* LoadLibraryW(const wchar_t* path);
__declspec(dllimport) void* GetProcAddress(void* module, const char* name);
__declspec(dllimport) int FreeLibrary(void* module);
__declspec(dllimport) wchar_t* GetCommandLineW();
__declspec(dllimport) unsigned long GetLastError();
}

namespace e2e::win {
constexpr unsigned long kStdOutput = static_cast<unsigned long>(-11);
constexpr unsigned long kZeroMemory = 0x8;  // HEAP_ZERO_MEMORY
}  // namespace e2e::win
