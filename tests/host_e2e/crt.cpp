// What a C runtime would give this program: its entry point and static
// constructors, the memory functions the compiler emits calls to, the
// stack probe, the pure-call trap and the heap behind new and delete.
// Nothing here may be compiled into a call of itself, hence the string
// instructions for the bulk copies.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/host_e2e/text.hpp"
#include "tests/host_e2e/win.hpp"

int HostMain();  // session.cpp

extern "C" {

int _fltused = 0;

void* memset(void* dest, int value, size_t size) {
  void* start = dest;
  asm volatile("rep stosb" : "+D"(dest), "+c"(size) : "a"(value) : "memory");
  return start;
}

void* memcpy(void* dest, const void* source, size_t size) {
  void* start = dest;
  asm volatile("rep movsb" : "+D"(dest), "+S"(source), "+c"(size) : : "memory");
  return start;
}

void* memmove(void* dest, const void* source, size_t size) {
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(source);
  if (d <= s || d >= s + size) return memcpy(dest, source, size);
  // Overlapping with the destination above: copy from the end down.
  d += size - 1;
  s += size - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(size) : : "memory");
  return dest;
}

int memcmp(const void* a, const void* b, size_t size) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < size; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

size_t strlen(const char* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

int strncmp(const char* a, const char* b, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

int strcmp(const char* a, const char* b) { return strncmp(a, b, static_cast<size_t>(-1)); }

// Static destructors would be registered here; the process simply ends.
int atexit(void (*)(void)) { return 0; }

int _purecall() { e2e::Fatal("pure virtual function called"); }

}  // extern "C"

// __chkstk: touches each page of a frame larger than one page, from the top
// down, so that the guard page moves as Windows expects. RAX holds the
// frame's size; every other register is kept.
asm(R"(
  .text
  .globl __chkstk
__chkstk:
  pushq %rcx
  pushq %rax
  leaq 24(%rsp), %rcx
1:
  cmpq $0x1000, %rax
  jb 2f
  subq $0x1000, %rcx
  testq %rcx, (%rcx)
  subq $0x1000, %rax
  jmp 1b
2:
  subq %rax, %rcx
  testq %rcx, (%rcx)
  popq %rax
  popq %rcx
  ret
)");

void* operator new(size_t size) {
  void* block = HeapAlloc(GetProcessHeap(), e2e::win::kZeroMemory, size ? size : 1);
  if (block == nullptr) e2e::Fatal("out of memory");
  return block;
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* block) noexcept {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, size_t) noexcept { operator delete(block); }
void operator delete[](void* block, size_t) noexcept { operator delete(block); }

// Static constructors: the compiler puts a pointer to each in .CRT$XCU; the
// linker sorts the .CRT$XC* sections by name between these two markers.
namespace {
using Initializer = void (*)();
#pragma section(".CRT$XCA", read)
__declspec(allocate(".CRT$XCA")) const Initializer first_initializer = nullptr;
#pragma section(".CRT$XCZ", read)
__declspec(allocate(".CRT$XCZ")) const Initializer last_initializer = nullptr;

void RunInitializers() {
  const Initializer* p = &first_initializer;
  const Initializer* end = &last_initializer;
  // The markers are separate objects to the compiler; keep it from reasoning
  // about the distance between them.
  asm("" : "+r"(p), "+r"(end));
  for (; p < end; ++p) {
    if (*p != nullptr) (*p)();
  }
}
}  // namespace

extern "C" void HostEntry() {
  RunInitializers();
  ExitProcess(static_cast<unsigned>(HostMain()));
}
