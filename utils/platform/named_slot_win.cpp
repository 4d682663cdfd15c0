#include "utils/platform/named_slot.hpp"

#include <windows.h>

#include "utils/platform/wide_name_win.hpp"

namespace utils::platform {

// The view is unmapped again with the guard, so that a module loaded and
// unloaded many times leaves no views behind. The section lives while a
// handle to it is open: its creator keeps its handle for the life of the
// process (Keep), every other module closes its own.
NamedSlot::NamedSlot(const std::string& name) {
  wchar_t wide[kWideNameCapacity];
  WideName(name, wide);
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(void*), wide);
  if (mapping == nullptr) return;
  created_ = GetLastError() != ERROR_ALREADY_EXISTS;
  object_ = reinterpret_cast<std::intptr_t>(mapping);
  view_ = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(void*));
}

NamedSlot::~NamedSlot() {
  if (view_ != nullptr) UnmapViewOfFile(view_);
  if (object_ != 0 && !(created_ && keep_)) CloseHandle(reinterpret_cast<HANDLE>(object_));
}

void* NamedSlot::Load() const { return *static_cast<void* const*>(view_); }
void NamedSlot::Store(void* address) { *static_cast<void**>(view_) = address; }

}  // namespace utils::platform
