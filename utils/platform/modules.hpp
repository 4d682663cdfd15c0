// The modules loaded in the process: how the add-on finds its host (the
// first module, in load order, that exports the host's registration pair)
// and reads the host's functions and file name. A module is its handle: an
// HMODULE on Windows, natively what dlopen answers for it.
#pragma once

#include <string>

namespace utils::platform {

// The first module exporting both names; null when none does (on Windows
// only the first 1024 modules are searched).
void* FirstModuleExporting(const char* first, const char* second);
// The module's own export of that name (not one of a module it depends on),
// or null.
void* FindExport(void* module, const char* name);
// The module's file path, empty when it cannot be told.
std::string ModuleFileName(void* module);

}  // namespace utils::platform
