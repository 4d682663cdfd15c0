// A fiber-local slot owns each object rather than thread_local: the slot's
// callback frees a thread's object when the thread ends, and Close (at
// detach) frees every thread's, so the module can unload while game threads
// live on without leaving callbacks into it.
//
// Handlers reach their object on every bind and draw, so a thread-local slot
// holds the same address for the read: the slot's cell in the thread's
// environment block, read directly, costs a load, where the system's
// fiber-local lookup costs a call (and the C runtime's thread_local, a lock
// in the threads library). Freeing the slot (TlsFree) clears every thread's
// cell, so a later Open never finds a freed object. Nothing here changes the
// thread's last-error value, which the game may be about to read. (A fiber
// moved to another thread and deleted there would leave that thread's cell
// behind; games record on threads.)
#pragma once

#include <windows.h>
#include <winternl.h>

#include <new>

namespace utils::platform {

// The thread's environment block, read through GS as NtCurrentTeb does; GCC
// takes that function's constant offset for an access through a null pointer
// and warns wherever it is inlined.
inline TEB* CurrentTeb() {
#if defined(__GNUC__) && defined(__x86_64__)
  TEB* teb;
  __asm__("movq %%gs:0x30, %0" : "=r"(teb));
  return teb;
#else
  return NtCurrentTeb();
#endif
}

template <typename T>
class ThreadStorage {
 public:
  void Open() {
    if (index_ != FLS_OUT_OF_INDEXES) return;
    index_ = FlsAlloc(&Free);
    if (index_ != FLS_OUT_OF_INDEXES) cell_ = TlsAlloc();
  }
  void Close() {
    if (index_ == FLS_OUT_OF_INDEXES) return;
    if (cell_ != TLS_OUT_OF_INDEXES) TlsFree(cell_);  // every thread's cell is cleared
    cell_ = TLS_OUT_OF_INDEXES;
    FlsFree(index_);  // then every thread's object goes
    index_ = FLS_OUT_OF_INDEXES;
  }
  // This thread's object, made on first use; null before Open or when
  // memory runs out.
  T* Get() {
    if (cell_ < kDirectCells) {
      if (void* held = CurrentTeb()->TlsSlots[cell_]) return &static_cast<Holder*>(held)->object;
    }
    return Slow();
  }

 private:
  static constexpr DWORD kDirectCells = 64;  // the cells inside the environment block

  // Whole cache lines: the objects of two threads, allocated one after the
  // other, must not share a line that both write.
  struct alignas(64) Holder {
    T object{};
    ThreadStorage* owner = nullptr;
  };

  T* Slow() {
    if (index_ == FLS_OUT_OF_INDEXES) return nullptr;
    const DWORD error = GetLastError();
    auto* held = static_cast<Holder*>(FlsGetValue(index_));
    if (held == nullptr) {
      held = new (std::nothrow) Holder();
      if (held != nullptr) {
        held->owner = this;
        if (!FlsSetValue(index_, held)) {
          delete held;
          held = nullptr;
        }
      }
    }
    if (held != nullptr && cell_ < kDirectCells) TlsSetValue(cell_, held);
    SetLastError(error);
    return held != nullptr ? &held->object : nullptr;
  }

  // At the end of the thread (or fiber) that owns it, or at Close. A fiber
  // deleted on the thread that last ran it takes the thread's cell along.
  static void WINAPI Free(void* data) {
    auto* held = static_cast<Holder*>(data);
    const DWORD cell = held->owner->cell_;
    if (cell < kDirectCells && CurrentTeb()->TlsSlots[cell] == held) CurrentTeb()->TlsSlots[cell] = nullptr;
    delete held;
  }

  DWORD index_ = FLS_OUT_OF_INDEXES;
  DWORD cell_ = TLS_OUT_OF_INDEXES;
};

}  // namespace utils::platform
