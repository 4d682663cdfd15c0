// Replaces Lumen Drift's final pass (SPIR-V CRC-32 0x46D9357A). The game
// presents a 16-bit float (scRGB) swap chain but fills it with its SDR
// picture; this pass writes HDR there instead: exposure, contrast and
// saturation on the linear scene, scene white at the chosen brightness and
// highlights rolled off toward the display's peak. With the tone mapper at
// "Vanilla" it draws exactly what the game's own pass draws.
//
// Bindings match the game's shader (set 0, binding 0: the scene), so the
// game's layout serves it; only the push-constant range is added to it.

// The mod's LumenInjectData (lumen_block.hpp), in the same order. The
// framework pushes it at value 0 of the push-constant space, since the
// game's layouts have no push constants of their own: the first field sits
// at byte 0, as Vulkan's default packing places it.
struct LumenInjectData {
  float peak_nits;
  float game_nits;
  float tone_mapper;  // 0 the game's own picture
  float exposure;
  float contrast;
  float saturation;
};
[[vk::push_constant]] ConstantBuffer<LumenInjectData> shader_injection;

[[vk::binding(0, 0)]] Texture2D<float4> scene : register(t0);

static const float kMidGrey = 0.18f;
static const float3 kBt709Luminance = float3(0.2126f, 0.7152f, 0.0722f);
// scRGB: 1.0 is 80 nits.
static const float kScRgbNits = 80.f;

float4 main(float4 position : SV_Position) : SV_Target {
  const float3 hdr = max(scene.Load(int3(position.xy, 0)).rgb, 0.f);
  if (shader_injection.tone_mapper <= 0.f) return float4(pow(hdr / (1.f + hdr), 1.f / 2.2f), 1.f);

  float3 color = hdr * shader_injection.exposure;
  // The floor keeps pow defined for black at a contrast of 0.
  color = kMidGrey * pow(max(color / kMidGrey, 1e-6f), shader_injection.contrast);
  const float luminance = dot(color, kBt709Luminance);
  color = max(luminance + (color - luminance) * shader_injection.saturation, 0.f);
  color *= shader_injection.game_nits / kScRgbNits;
  const float peak = shader_injection.peak_nits / kScRgbNits;
  return float4(color * peak / (color + peak), 1.f);
}
