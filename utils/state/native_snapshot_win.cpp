/*
 * Fills a state snapshot from a native Direct3D 9, 10 or 11 object. ReadNativeState picks a reader
 * by API, and the reader queries samplers (Direct3D 9 only), viewports (10 and 11 only), vertex
 * buffers and the index buffer. The Direct3D 10 and 11 readers share the Keep templates, as their
 * interfaces differ in type but not in shape. Each buffer a getter hands out carries a reference,
 * which TakeHandle releases, so the snapshot holds plain addresses and owns nothing.
 */
#include "utils/state/native_snapshot.hpp"

#include <windows.h>
#include <d3d10.h>
#include <d3d11.h>
#include <d3d9.h>

#include <algorithm>

namespace utils::state {

namespace {

// The step through uintptr_t widens a 32-bit address with zeros.
template <typename T>
std::uint64_t HandleOf(T* object) {
  return reinterpret_cast<std::uintptr_t>(object);
}

// Handles of d3d9 to d3d11 resources are their interface addresses; the
// snapshot keeps the address and drops the reference the query added.
template <typename T>
std::uint64_t TakeHandle(T* object) {
  // An empty slot gives handle 0 and has no reference to release.
  if (object == nullptr) return 0;
  const std::uint64_t handle = HandleOf(object);
  object->Release();
  return handle;
}

void ReadD3d9(IDirect3DDevice9* device, Snapshot& out) {
  // The snapshot row is the position in this list, not the sampler number: sampler 257 goes to row
  // 17.
  constexpr DWORD kSamplers[21] = {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,
                                   11,  12,  13,  14,  15,  256, 257, 258, 259, 260};
  for (std::size_t s = 0; s < std::size(kSamplers); ++s) {
    // State types start at 1 and columns at 0, so type 13 lands in column 12. A failed query
    // leaves its entry as it was.
    for (DWORD type = 1; type <= 13; ++type) {
      DWORD value = 0;
      if (SUCCEEDED(device->GetSamplerState(kSamplers[s], static_cast<D3DSAMPLERSTATETYPE>(type), &value))) {
        out.sampler_states[s][type - 1] = value;
      }
    }
  }
  D3DCAPS9 caps{};
  // When the caps cannot be read, no stream is read and the count below becomes 0.
  const UINT streams = SUCCEEDED(device->GetDeviceCaps(&caps)) ? std::min<UINT>(caps.MaxStreams, kMaxVertexBuffers) : 0;
  for (UINT i = 0; i < streams; ++i) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    UINT offset = 0, stride = 0;
    if (FAILED(device->GetStreamSource(i, &buffer, &offset, &stride))) continue;
    out.vertex_buffers[i].buffer = {TakeHandle(buffer)};
    out.vertex_buffers[i].offset = offset;
    out.vertex_buffers[i].stride = stride;
  }
  out.vertex_buffer_count = streams;
  IDirect3DIndexBuffer9* indices = nullptr;
  if (SUCCEEDED(device->GetIndices(&indices)) && indices != nullptr) {
    D3DINDEXBUFFER_DESC desc{};
    // The description has to be read before TakeHandle gives up the reference. If it fails, the
    // size falls to 4.
    const bool described = SUCCEEDED(indices->GetDesc(&desc));
    out.index_size = described && desc.Format == D3DFMT_INDEX16 ? 2 : 4;
    out.index_buffer = {TakeHandle(indices)};
  }
}

// The casts serve Direct3D 10, whose viewport position and size are integers; in Direct3D 11 they
// are floats already.
template <typename Viewport>
void KeepViewports(const Viewport* viewports, UINT count, Snapshot& out) {
  out.viewport_count = std::min<UINT>(count, kMaxViewports);
  for (UINT i = 0; i < out.viewport_count; ++i) {
    out.viewports[i] = {static_cast<float>(viewports[i].TopLeftX), static_cast<float>(viewports[i].TopLeftY),
                        static_cast<float>(viewports[i].Width),    static_cast<float>(viewports[i].Height),
                        viewports[i].MinDepth,                     viewports[i].MaxDepth};
  }
}

template <typename Buffer>
void KeepVertexBuffers(Buffer* const* buffers, const UINT* strides, const UINT* offsets, UINT count, Snapshot& out) {
  // This counts slots, not bound buffers: empty slots are kept with handle 0. The caller keeps
  // count within kMaxVertexBuffers.
  out.vertex_buffer_count = count;
  for (UINT i = 0; i < count; ++i) {
    out.vertex_buffers[i].buffer = {TakeHandle(buffers[i])};
    out.vertex_buffers[i].stride = strides[i];
    out.vertex_buffers[i].offset = offsets[i];
  }
}

template <typename Buffer>
void KeepIndexBuffer(Buffer* buffer, DXGI_FORMAT format, UINT offset, Snapshot& out) {
  // With no index buffer bound, the snapshot's index fields stay untouched.
  if (buffer == nullptr) return;
  out.index_buffer = {TakeHandle(buffer)};
  out.index_offset = offset;
  out.index_size = format == DXGI_FORMAT_R16_UINT ? 2 : 4;
}

void ReadD3d10(ID3D10Device* device, Snapshot& out) {
  D3D10_VIEWPORT viewports[D3D10_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
  // Goes in as the room in the array and comes back as the number of viewports.
  UINT count = D3D10_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
  device->RSGetViewports(&count, viewports);
  KeepViewports(viewports, count, out);

  ID3D10Buffer* buffers[D3D10_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  UINT strides[D3D10_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  UINT offsets[D3D10_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  device->IAGetVertexBuffers(0, D3D10_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT, buffers, strides, offsets);
  KeepVertexBuffers(buffers, strides, offsets, D3D10_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT, out);

  ID3D10Buffer* indices = nullptr;
  DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
  UINT offset = 0;
  device->IAGetIndexBuffer(&indices, &format, &offset);
  KeepIndexBuffer(indices, format, offset, out);
}

// Direct3D 11 keeps bound state on the context, so this takes a context where the Direct3D 10
// reader takes the device.
void ReadD3d11(ID3D11DeviceContext* context, Snapshot& out) {
  D3D11_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
  UINT count = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
  context->RSGetViewports(&count, viewports);
  KeepViewports(viewports, count, out);

  ID3D11Buffer* buffers[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  UINT strides[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  UINT offsets[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  context->IAGetVertexBuffers(0, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT, buffers, strides, offsets);
  KeepVertexBuffers(buffers, strides, offsets, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT, out);

  ID3D11Buffer* indices = nullptr;
  DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
  UINT offset = 0;
  context->IAGetIndexBuffer(&indices, &format, &offset);
  KeepIndexBuffer(indices, format, offset, out);
}

// Direct3D 10 has 16 slots for each, no more than the Direct3D 11 limits, so these two checks
// cover both readers.
static_assert(D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT <= kMaxVertexBuffers);
static_assert(D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE <= kMaxViewports);

}  // namespace

// native must be the interface that belongs to api and must not be 0, since the readers call
// through it unchecked.
void ReadNativeState(host::device_api api, std::uint64_t native, Snapshot& out) {
  switch (api) {
    case host::device_api::d3d9: ReadD3d9(reinterpret_cast<IDirect3DDevice9*>(native), out); break;
    case host::device_api::d3d10: ReadD3d10(reinterpret_cast<ID3D10Device*>(native), out); break;
    case host::device_api::d3d11: ReadD3d11(reinterpret_cast<ID3D11DeviceContext*>(native), out); break;
    default: break;
  }
}

}  // namespace utils::state
