/*
 * Builds objects laid out like COM interfaces, so that code calling through Direct3D 9, 10 or 11
 * pointers lands in the functions here. Each factory fills its static method table on first use,
 * traps first and real methods over them, then returns a heap object holding that table and a
 * pointer to the test's FakeNativeState. Answers are read from the record at call time, so later
 * edits to it show, and it must outlive the objects. Queries that hand out a buffer add a
 * reference to a counter the test owns. No object frees itself at zero references; FakeNativeFree
 * does that.
 */
#define CINTERFACE
#define COBJMACROS
#include <windows.h>
#include <d3d9.h>
#include <d3d10.h>
#include <d3d11.h>
#include <stdlib.h>

#include "fake_native.h"

/* It ends the process and so never returns a value to a slot's caller, which is why one function
   can fill slots of every signature. */
static void Trap(void) { abort(); }

/* Points every method of a table at Trap before the few real ones are set. */
static void FillWithTrap(void* table, size_t bytes) {
  /* The table is treated as an array of equally sized pointers, so 240 bytes with 8-byte pointers
     are 30 slots. */
  void (**methods)(void) = (void (**)(void))table;
  for (size_t i = 0; i < bytes / sizeof(void*); ++i) methods[i] = Trap;
}

/* ---- Buffers ------------------------------------------------------------------ */

struct Buffer {
  /* Must stay the first field: a COM call reads the method table through the object's first
     pointer. */
  const IDirect3DIndexBuffer9Vtbl* vtbl;
  /* The counter belongs to the test and may be shared by several buffers; it then holds the sum of
     their references. */
  long* refs;
  const struct FakeNativeState* state;
};

static ULONG STDMETHODCALLTYPE BufferAddRef(IDirect3DIndexBuffer9* self) {
  return (ULONG)++*((struct Buffer*)self)->refs;
}
/* Reaching zero releases no memory, so a test can still compare the pointer afterwards and has to
   free it itself. */
static ULONG STDMETHODCALLTYPE BufferRelease(IDirect3DIndexBuffer9* self) {
  return (ULONG)--*((struct Buffer*)self)->refs;
}
/* The format is the one meaningful field; the rest reads as zero. Direct3D 9 returns no format
   with the bound index buffer, so the index size has to come from here. */
static HRESULT STDMETHODCALLTYPE BufferGetDesc(IDirect3DIndexBuffer9* self, D3DINDEXBUFFER_DESC* desc) {
  ZeroMemory(desc, sizeof *desc);
  desc->Format = ((struct Buffer*)self)->state->index_16bit ? D3DFMT_INDEX16 : D3DFMT_INDEX32;
  return S_OK;
}

static IDirect3DIndexBuffer9Vtbl g_buffer;

/* One object serves as a vertex or index buffer of all three APIs, because AddRef and Release
   follow QueryInterface at the start of every COM table. GetDesc answers just for the Direct3D 9
   index buffer interface. */
void* FakeBuffer(long* refs, const struct FakeNativeState* state) {
  /* A static table starts zeroed, so a null AddRef means it has not been filled yet. */
  if (g_buffer.AddRef == NULL) {
    FillWithTrap(&g_buffer, sizeof g_buffer);
    g_buffer.AddRef = BufferAddRef;
    g_buffer.Release = BufferRelease;
    g_buffer.GetDesc = BufferGetDesc;
  }
  struct Buffer* b = calloc(1, sizeof *b);
  b->vtbl = &g_buffer;
  b->refs = refs;
  b->state = state;
  return b;
}

/* An empty slot in the record is a null pointer, which has no counter to raise. */
static void AddRef(void* buffer) {
  if (buffer != NULL) BufferAddRef((IDirect3DIndexBuffer9*)buffer);
}

/* ---- Objects ------------------------------------------------------------------- */

struct Object {
  /* First for the same reason as in Buffer. Devices and the context share this layout, which lets
     StateOf take any of them. */
  const void* vtbl;
  const struct FakeNativeState* state;
};

static const struct FakeNativeState* StateOf(void* self) { return ((struct Object*)self)->state; }

static void* NewObject(const void* vtbl, const struct FakeNativeState* state) {
  struct Object* o = calloc(1, sizeof *o);
  o->vtbl = vtbl;
  o->state = state;
  return o;
}

/* Works for buffers as well as devices, since each is a single calloc block. Buffers named in the
   state are left alone and need their own call. */
void FakeNativeFree(void* object) { free(object); }

/* Viewports: at most *count are written, *count becomes the number bound. */
#define COPY_VIEWPORTS(TYPE, CAST)                                                 \
  const struct FakeNativeState* s = StateOf(self);                                 \
  if (viewports != NULL) {                                                         \
    for (UINT i = 0; i < *count && i < s->viewport_count; ++i) {                   \
      viewports[i].TopLeftX = (CAST)s->viewports[i][0];                            \
      viewports[i].TopLeftY = (CAST)s->viewports[i][1];                            \
      viewports[i].Width = (TYPE)s->viewports[i][2];                               \
      viewports[i].Height = (TYPE)s->viewports[i][3];                              \
      viewports[i].MinDepth = s->viewports[i][4];                                  \
      viewports[i].MaxDepth = s->viewports[i][5];                                  \
    }                                                                              \
  }                                                                                \
  *count = s->viewport_count;

/* Output entry i comes from slot first + i: with first 2 and n 3, entries 0 to 2 are slots 2 to 4.
   There is no range check, so first + n must not exceed 32. The caller owes one Release for each
   non-null buffer. */
#define COPY_VERTEX_BUFFERS(BUFFER)                                                \
  const struct FakeNativeState* s = StateOf(self);                                 \
  for (UINT i = 0; i < n; ++i) {                                                   \
    buffers[i] = (BUFFER*)s->vertex_buffers[first + i];                            \
    AddRef(buffers[i]);                                                            \
    strides[i] = s->strides[first + i];                                            \
    offsets[i] = s->offsets[first + i];                                            \
  }

/* The format and offset are written even when no buffer is bound; a non-null buffer carries a
   reference the caller has to drop. */
#define COPY_INDEX_BUFFER(BUFFER)                                                  \
  const struct FakeNativeState* s = StateOf(self);                                 \
  *buffer = (BUFFER*)s->index_buffer;                                              \
  AddRef(*buffer);                                                                 \
  *format = s->index_16bit ? DXGI_FORMAT_R16_UINT : DXGI_FORMAT_R32_UINT;          \
  *offset = s->index_offset;

static void STDMETHODCALLTYPE D3d11Viewports(ID3D11DeviceContext* self, UINT* count, D3D11_VIEWPORT* viewports) {
  COPY_VIEWPORTS(FLOAT, FLOAT)
}
static void STDMETHODCALLTYPE D3d11VertexBuffers(ID3D11DeviceContext* self, UINT first, UINT n, ID3D11Buffer** buffers,
                                                 UINT* strides, UINT* offsets) {
  COPY_VERTEX_BUFFERS(ID3D11Buffer)
}
static void STDMETHODCALLTYPE D3d11IndexBuffer(ID3D11DeviceContext* self, ID3D11Buffer** buffer, DXGI_FORMAT* format,
                                               UINT* offset) {
  COPY_INDEX_BUFFER(ID3D11Buffer)
}

static void STDMETHODCALLTYPE D3d10Viewports(ID3D10Device* self, UINT* count, D3D10_VIEWPORT* viewports) {
  /* Direct3D 10 viewports have integer position and size, so fractions in the record are cut off
     here; Direct3D 11 keeps them as floats. */
  COPY_VIEWPORTS(UINT, INT)
}
static void STDMETHODCALLTYPE D3d10VertexBuffers(ID3D10Device* self, UINT first, UINT n, ID3D10Buffer** buffers,
                                                 UINT* strides, UINT* offsets) {
  COPY_VERTEX_BUFFERS(ID3D10Buffer)
}
static void STDMETHODCALLTYPE D3d10IndexBuffer(ID3D10Device* self, ID3D10Buffer** buffer, DXGI_FORMAT* format,
                                               UINT* offset) {
  COPY_INDEX_BUFFER(ID3D10Buffer)
}

static HRESULT STDMETHODCALLTYPE D3d9SamplerState(IDirect3DDevice9* self, DWORD sampler, D3DSAMPLERSTATETYPE type,
                                                  DWORD* value) {
  *value = StateOf(self)->sampler_base + sampler * 100 + (DWORD)type;
  /* Both arguments show in the value: a state number below 100 cannot run into the next sampler's
     range. */
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE D3d9Caps(IDirect3DDevice9* self, D3DCAPS9* caps) {
  ZeroMemory(caps, sizeof *caps);
  /* The stream count bounds how many streams a caller should ask for; every other capability reads
     as zero. */
  caps->MaxStreams = StateOf(self)->max_streams;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE D3d9StreamSource(IDirect3DDevice9* self, UINT stream, IDirect3DVertexBuffer9** buffer,
                                                  UINT* offset, UINT* stride) {
  const struct FakeNativeState* s = StateOf(self);
  *buffer = (IDirect3DVertexBuffer9*)s->vertex_buffers[stream];
  /* As in Direct3D itself, the getter hands out a counted reference, so a caller that forgets to
     release leaves the test's counter above zero. */
  AddRef(*buffer);
  *offset = s->offsets[stream];
  *stride = s->strides[stream];
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE D3d9Indices(IDirect3DDevice9* self, IDirect3DIndexBuffer9** buffer) {
  *buffer = (IDirect3DIndexBuffer9*)StateOf(self)->index_buffer;
  AddRef(*buffer);
  return S_OK;
}

static ID3D11DeviceContextVtbl g_d3d11;
static ID3D10DeviceVtbl g_d3d10;
static IDirect3DDevice9Vtbl g_d3d9;

void* FakeD3d11Context(const struct FakeNativeState* state) {
  /* The test and the fill are not synchronised, so the first call for a table belongs on one
     thread. Later calls just make another object on the same table. */
  if (g_d3d11.RSGetViewports == NULL) {
    FillWithTrap(&g_d3d11, sizeof g_d3d11);
    g_d3d11.RSGetViewports = D3d11Viewports;
    g_d3d11.IAGetVertexBuffers = D3d11VertexBuffers;
    g_d3d11.IAGetIndexBuffer = D3d11IndexBuffer;
  }
  return NewObject(&g_d3d11, state);
}

void* FakeD3d10Device(const struct FakeNativeState* state) {
  if (g_d3d10.RSGetViewports == NULL) {
    FillWithTrap(&g_d3d10, sizeof g_d3d10);
    g_d3d10.RSGetViewports = D3d10Viewports;
    g_d3d10.IAGetVertexBuffers = D3d10VertexBuffers;
    g_d3d10.IAGetIndexBuffer = D3d10IndexBuffer;
  }
  return NewObject(&g_d3d10, state);
}

void* FakeD3d9Device(const struct FakeNativeState* state) {
  if (g_d3d9.GetSamplerState == NULL) {
    FillWithTrap(&g_d3d9, sizeof g_d3d9);
    g_d3d9.GetSamplerState = D3d9SamplerState;
    g_d3d9.GetDeviceCaps = D3d9Caps;
    g_d3d9.GetStreamSource = D3d9StreamSource;
    g_d3d9.GetIndices = D3d9Indices;
  }
  return NewObject(&g_d3d9, state);
}
