// Per-thread storage of the shader mod's handlers. Fiber-local slots rather
// than thread_local: the slot's callback frees a thread's object when the
// thread ends, and Close (at detach) frees every thread's, so the module can
// unload while game threads live on without leaving callbacks into it.
#pragma once

#include <windows.h>

#include <new>

namespace mods::shader {

template <typename T>
class ThreadStorage {
 public:
  void Open() {
    if (index_ == FLS_OUT_OF_INDEXES) index_ = FlsAlloc(&Free);
  }
  void Close() {
    if (index_ == FLS_OUT_OF_INDEXES) return;
    FlsFree(index_);
    index_ = FLS_OUT_OF_INDEXES;
  }
  // This thread's object, made on first use; null before Open or when
  // memory runs out.
  T* Get() {
    if (index_ == FLS_OUT_OF_INDEXES) return nullptr;
    auto* object = static_cast<T*>(FlsGetValue(index_));
    if (object != nullptr) return object;
    object = new (std::nothrow) T();
    if (object != nullptr && !FlsSetValue(index_, object)) {
      delete object;
      object = nullptr;
    }
    return object;
  }

 private:
  static void WINAPI Free(void* object) { delete static_cast<T*>(object); }
  DWORD index_ = FLS_OUT_OF_INDEXES;
};

}  // namespace mods::shader
