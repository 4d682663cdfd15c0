// Redirects one imported function of a loaded module to a replacement by
// rewriting the module's import address table. The simulator uses it to record
// what the add-on asks the shell to open (ShellExecuteExA) instead of opening
// anything: the add-on itself stays as a player gets it.
#pragma once

#include <windows.h>

namespace hostsim {

// Rewrites every slot of `module` that imports `function` from `dll` (names
// compared without regard to case for the DLL). Returns the number of slots
// rewritten; `original`, when given, receives the address that was there.
int PatchImport(HMODULE module, const char* dll, const char* function, void* replacement,
                void** original = nullptr);

}  // namespace hostsim
