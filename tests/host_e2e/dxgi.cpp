// COM objects are plain structs whose first field points to a table of
// functions; only the methods the add-on calls are implemented, every other
// slot reports its index.
#include "tests/host_e2e/dxgi.hpp"

#include <cstddef>
#include <cstring>

#include "tests/host_e2e/text.hpp"

namespace e2e::dxgi {

namespace {

using HResult = long;
constexpr HResult kOk = 0;
// The failure codes have their top bit set, so as a 32-bit long they are negative, which is how a
// COM caller tells them from kOk.
constexpr HResult kNotImplemented = static_cast<HResult>(0x80004001);
constexpr HResult kNoInterface = static_cast<HResult>(0x80004002);
constexpr HResult kPointer = static_cast<HResult>(0x80004003);

struct Guid {
  uint32_t a;
  uint16_t b, c;
  uint8_t d[8];
};
constexpr Guid kIUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid kIDXGISwapChain4 = {0x3d585d5a, 0xbd4a, 0x489e, {0xb1, 0xf4, 0x3d, 0xbc, 0xb6, 0x45, 0x2f, 0xfb}};
constexpr Guid kIDXGIOutput = {0xae02eedb, 0xc735, 0x4690, {0x8d, 0x52, 0x5a, 0x8d, 0xc2, 0x02, 0x13, 0xaa}};
constexpr Guid kIDXGIOutput6 = {0x068346e8, 0xaaec, 0x4b84, {0xad, 0xd7, 0x13, 0x7f, 0x51, 0x3f, 0x77, 0xa1}};

// The fields take 4 + 2 + 2 + 8 bytes with no padding between them, so comparing the 16 raw bytes
// is exact.
bool Same(const void* riid, const Guid& guid) { return memcmp(riid, &guid, sizeof guid) == 0; }

// DXGI_OUTPUT_DESC1, with the fields the add-on reads at their offsets.
struct OutputDesc1 {
  wchar_t device_name[32];
  int32_t desktop[4];
  int32_t attached_to_desktop;
  uint32_t rotation;
  void* monitor;
  uint32_t bits_per_color;
  uint32_t color_space;
  float primaries[8];
  float min_luminance;
  float max_luminance;
  float max_full_frame_luminance;
};
// The 64-byte name and the 16-byte rectangle put attached_to_desktop at 80. The last field ends at
// 148, and the alignment of the monitor pointer rounds the size up to 152.
static_assert(sizeof(OutputDesc1) == 152 && offsetof(OutputDesc1, attached_to_desktop) == 80);
static_assert(offsetof(OutputDesc1, bits_per_color) == 96 && offsetof(OutputDesc1, color_space) == 100);
static_assert(offsetof(OutputDesc1, max_luminance) == 140);

constexpr int kSwapChainSlots = 16;   // IUnknown, IDXGIObject, IDXGIDeviceSubObject, IDXGISwapChain to GetContainingOutput
constexpr int kGetContainingOutput = 15;
constexpr int kOutputSlots = 29;      // IUnknown to IDXGIOutput6
constexpr int kGetDesc1 = 27;

// Swap chains and outputs share this record, and is_output tells them apart. The vtable must stay
// the first field, because a COM caller reads the table pointer from the start of the object.
struct Object {
  void* const* vtable;
  long references;
  bool is_output;
  Display display;
};

int g_live = 0;

Object* New(void* const* vtable, bool is_output, const Display& display) {
  ++g_live;
  return new Object{vtable, 1, is_output, display};
}

unsigned long AddRef(Object* self) { return static_cast<unsigned long>(++self->references); }

unsigned long ReleaseOne(Object* self) {
  // The count is kept in a local because self no longer exists once the last reference is dropped.
  const long left = --self->references;
  if (left == 0) {
    --g_live;
    delete self;
  }
  return static_cast<unsigned long>(left);
}

HResult QueryInterface(Object* self, const void* riid, void** out) {
  if (out == nullptr) return kPointer;
  *out = nullptr;
  // Only these exact ids are answered: a swap chain asked for an output, or for an older swap
  // chain interface, gives kNoInterface and leaves the caller's pointer null.
  const bool answers = Same(riid, kIUnknown) || (self->is_output ? Same(riid, kIDXGIOutput) || Same(riid, kIDXGIOutput6)
                                                                 : Same(riid, kIDXGISwapChain4));
  if (!answers) return kNoInterface;
  // The new pointer is a reference of its own, which the caller has to release.
  AddRef(self);
  *out = self;
  return kOk;
}

void* const* OutputVtable();

// Each call makes a separate output with its own copy of the display and one reference for the
// caller. LiveObjects counts it until that reference is released.
HResult GetContainingOutput(Object* self, void** output) {
  if (output == nullptr) return kPointer;
  *output = New(OutputVtable(), true, self->display);
  return kOk;
}

HResult GetDesc1(Object* self, OutputDesc1* desc) {
  if (desc == nullptr) return kPointer;
  // Clears the fields not set below, among them the device name, the monitor handle and the
  // primaries.
  memset(desc, 0, sizeof *desc);
  desc->attached_to_desktop = 1;
  desc->bits_per_color = 10;
  desc->color_space = self->display.color_space;
  desc->min_luminance = 0.01f;
  desc->max_luminance = self->display.max_luminance;
  desc->max_full_frame_luminance = self->display.max_luminance;
  return kOk;
}

// Each slot gets its own instance, so the message can name the index although the caller passes
// only the object.
template <int Slot>
HResult Unexpected(Object* self) {
  Check(false, Text("the add-on called DXGI ") << (self->is_output ? "output" : "swap chain") << " method " << Slot
                                              << ", which this host does not implement");
  return kNotImplemented;
}

template <typename T, T... I>
struct Sequence {};

template <int... Slot>
void FillUnexpected(void** table, Sequence<int, Slot...>) {
  void* const stubs[] = {reinterpret_cast<void*>(&Unexpected<Slot>)...};
  memcpy(table, stubs, sizeof stubs);
}

// A table of N methods in which slot 0-2 are IUnknown's and one more is set.
template <int N>
struct Vtable {
  void* slots[N];
  Vtable(int slot, void* method) {
    // The stubs go in first, and the real methods then overwrite theirs. With 16 slots and slot 15
    // given, slots 3 to 14 stay stubs.
    FillUnexpected(slots, __make_integer_seq<Sequence, int, N>{});
    slots[0] = reinterpret_cast<void*>(&QueryInterface);
    slots[1] = reinterpret_cast<void*>(&AddRef);
    slots[2] = reinterpret_cast<void*>(&ReleaseOne);
    slots[slot] = method;
  }
};

void* const* SwapChainVtable() {
  // Built on first use and kept for the life of the process, since objects hold a pointer into it.
  static const Vtable<kSwapChainSlots> table(kGetContainingOutput, reinterpret_cast<void*>(&GetContainingOutput));
  return table.slots;
}

void* const* OutputVtable() {
  static const Vtable<kOutputSlots> table(kGetDesc1, reinterpret_cast<void*>(&GetDesc1));
  return table.slots;
}

}  // namespace

void* NewSwapChain(const Display& display) { return New(SwapChainVtable(), false, display); }

void Release(void* object) { ReleaseOne(static_cast<Object*>(object)); }

int LiveObjects() { return g_live; }

}  // namespace e2e::dxgi
