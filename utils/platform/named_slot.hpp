// Eight bytes of the process found by name, holding one address that every
// module of the process reads: how modules built apart find one shared
// block. Names are the shared types' ("Local\Orvane.CrossAddon.<pid>.Mapping.
// <GUID>"): a pagefile-backed section on Windows, natively a shared-memory
// object ("/Orvane.CrossAddon.<pid>.Mapping.<GUID>"), mapped only for the
// guard's life.
//
// The named object lasts while the module that created it keeps it (Keep),
// for the life of the process; the others close theirs. Open it under the
// type's NamedMutexGuard.
#pragma once

#include <cstdint>
#include <string>

namespace utils::platform {

class NamedSlot {
 public:
  // Creates (zero-filled) or opens the object and maps a view of it.
  explicit NamedSlot(const std::string& name);
  ~NamedSlot();
  NamedSlot(const NamedSlot&) = delete;
  NamedSlot& operator=(const NamedSlot&) = delete;

  bool mapped() const { return view_ != nullptr; }
  // The address held (null when none yet); only while mapped.
  void* Load() const;
  void Store(void* address);
  // When this guard created the object: keeps it for the life of the
  // process, so that modules loaded later find what it holds.
  void Keep() { keep_ = true; }

 private:
  void* view_ = nullptr;
  std::intptr_t object_ = 0;  // the section's handle, or the descriptor plus one
  bool created_ = false;
  bool keep_ = false;
};

}  // namespace utils::platform
