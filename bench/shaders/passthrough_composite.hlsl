// The baseline of the composite pass's cost: the same signature and the same
// scene texture, copied through unchanged.
Texture2D<float4> t0 : register(t0);
SamplerState s0 : register(s0);

float4 main(float4 texcoord : TEXCOORD0, noperspective float4 position : SV_Position) : SV_Target0 {
  return t0.SampleLevel(s0, texcoord.xy, 0.f);
}
