/*
 * Walks the import descriptors of a module already mapped in memory and swaps the address in each
 * slot whose DLL and function names match. The headers are checked first, and a null module, a
 * wrong signature or a missing import directory gives 0, as does finding no match.
 */
#include "tools/hostsim/import_patch_win.hpp"

#include <cstring>

namespace hostsim {

int PatchImport(HMODULE module, const char* dll, const char* function, void* replacement,
                void** original) {
  if (module == nullptr) return 0;
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return 0;
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return 0;

  int patched = 0;
  for (auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       import->Name != 0; ++import) {
    // The walk goes on after a match, since a module may hold several descriptors for one DLL.
    if (_stricmp(reinterpret_cast<const char*>(base + import->Name), dll) != 0) continue;
    // The name table says which function each address slot holds.
    const DWORD names_rva = import->OriginalFirstThunk != 0 ? import->OriginalFirstThunk
                                                            : import->FirstThunk;
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + names_rva);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    // Entry n of the name table describes slot n, so both pointers must advance together, also
    // past skipped entries.
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal carries no name to compare.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
      DWORD protection = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                          &protection)) {
        continue;
      }
      // Read before the slot is overwritten. With several matches the last address stays, and on a
      // slot patched before it is the replacement itself, which RouteHeap tests for.
      if (original != nullptr) *original = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      // VirtualProtect fails without a place for the old protection, so the variable is reused.
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      ++patched;
    }
  }
  return patched;
}

}  // namespace hostsim
