// Lumen Drift's own final pass, as the game ships it (tonemap.spv, built
// from this file with the command below): the HDR scene, read texel for
// texel, through a Reinhard curve and a 2.2 gamma into the SDR back buffer.
//
//   glslc -x hlsl -fshader-stage=frag -fentry-point=main -o tonemap.spv tonemap.hlsl
//
// The mod never uses this source: it recognises the game's bytecode by its
// CRC-32 and replaces it (examples/lumen/shaders/lumen_grade.hlsl).
[[vk::binding(0, 0)]] Texture2D<float4> scene : register(t0);

float4 main(float4 position : SV_Position) : SV_Target {
  const float3 hdr = max(scene.Load(int3(position.xy, 0)).rgb, 0.0);
  return float4(pow(hdr / (1.0 + hdr), 1.0 / 2.2), 1.0);
}
