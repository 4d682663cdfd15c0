/* Native Direct3D 9, 10 and 11 objects as far as a state snapshot queries
   them: each answers from a plain record the test fills. Written in C, where
   an interface is a table of function pointers: every other method traps. */
#ifndef ORVANE_TESTS_STATE_FAKE_NATIVE_H
#define ORVANE_TESTS_STATE_FAKE_NATIVE_H

#ifdef __cplusplus
extern "C" {
#endif

struct FakeNativeState {
  unsigned viewport_count;
  float viewports[16][6]; /* x, y, width, height, min depth, max depth */
  void* vertex_buffers[32]; /* fake buffers, or null */
  unsigned strides[32];
  unsigned offsets[32];
  void* index_buffer; /* a fake buffer, or null */
  int index_16bit;
  unsigned index_offset;
  unsigned max_streams; /* d3d9 */
  unsigned sampler_base; /* d3d9: state t of sampler s reads sampler_base + s * 100 + t */
};

/* A buffer whose references are counted in *refs (AddRef +1, Release -1);
   as a Direct3D 9 index buffer it describes itself by the state's
   index_16bit. */
void* FakeBuffer(long* refs, const struct FakeNativeState* state);

void* FakeD3d9Device(const struct FakeNativeState* state);      /* IDirect3DDevice9* */
void* FakeD3d10Device(const struct FakeNativeState* state);     /* ID3D10Device* */
void* FakeD3d11Context(const struct FakeNativeState* state);    /* ID3D11DeviceContext* */
void FakeNativeFree(void* object);

#ifdef __cplusplus
}
#endif

#endif
