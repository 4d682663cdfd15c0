// Output encoding: replaces the game's final output pass (bytecode CRC-32
// 0x6BC6B2F3). Reads the composed, sRGB-encoded game picture and writes the
// HDR10 signal: BT.2020 primaries, PQ (SMPTE ST 2084), dithered at the step of
// a 10-bit code. Signature and bindings match the game's shader, so that the
// game's vertex shader and root signature serve it; only shader_injection is
// added to the root signature by the add-on.
#include "shader_injection.hlsli"
#include "color.hlsli"

Texture2D<float4> t0 : register(t0);       // composed picture, sRGB-encoded
Texture2DArray<float4> t1 : register(t1);  // the game's noise array
SamplerState s0 : register(s0);

cbuffer cb0 : register(b0) {
  // Row 0 x: the game's output brightness in nits. Row 3 y, as integer bits: monochrome.
  float4 cb0_row[658];
};

// BT.709 to BT.2020 primaries (ITU-R BT.2087); rows give output red, green, blue.
static const float3 kBt709ToBt2020[3] = {
    float3(0.6274039149f, 0.3292830288f, 0.0433130562f),
    float3(0.0690973103f, 0.9195402861f, 0.0113623198f),
    float3(0.0163914394f, 0.0880133137f, 0.8955953121f),
};
static const float3 kBt2020Luminance = float3(0.2627f, 0.678f, 0.0593f);

// The gamma correction replaces the sRGB decoding of channels at or below 1
// (white stays white); brighter channels of a floating-point picture keep it.
float GammaCorrect(float s, float srgb) {
  if (injectedData.gamma_correction == 1.f) return s <= 1.f ? exp2(2.2f * log2(s)) : srgb;
  if (injectedData.gamma_correction == 2.f) return s <= 1.f ? exp2(2.4f * log2(s)) : srgb;
  return srgb;
}

// SMPTE ST 2084 inverse EOTF of absolute nits; 10,000 nits map to 1.
float PqEncode(float nits) {
  const float y = max(0.f, nits) * 0.0001f;
  const float p = pow(y, 0.1593017578125f);
  return pow((0.8359375f + 18.8515625f * p) / (1.f + 18.6875f * p), 78.84375f);
}

float4 main(float4 color : COLOR0, float4 texcoord : TEXCOORD0,
            noperspective float4 position : SV_Position,
            nointerpolation uint instance_id : INSTANCE_ID0) : SV_Target0 {
  const float3 s = t0.SampleLevel(s0, texcoord.xy, 0.f).rgb;

  float3 l = SrgbDecode(s);
  l = float3(GammaCorrect(s.r, l.r), GammaCorrect(s.g, l.g), GammaCorrect(s.b, l.b));

  const bool user_brightness =
      injectedData.tone_mapper > 0.f && injectedData.game_nits > 0.f && injectedData.ui_nits > 0.f;
  const float w = user_brightness ? injectedData.ui_nits : cb0_row[0].x;
  const float3 c = w * l;

  float3 c2020 = float3(dot(kBt709ToBt2020[0], c), dot(kBt709ToBt2020[1], c),
                        dot(kBt709ToBt2020[2], c));
  if (asuint(cb0_row[3].y) != 0u) c2020 = dot(kBt2020Luminance, c2020).xxx;

  const float3 e = float3(PqEncode(c2020.r), PqEncode(c2020.g), PqEncode(c2020.b));

  // One step of a 10-bit code, from a 64 x 64 tile of slice 0 of the noise array.
  const uint2 pixel = uint2(position.xy) & 63u;
  const float n = t1.Load(int4(int2(pixel), 0, 0)).r;
  const float d = (n - 0.5f) * 0.000977517106f;
  return float4(saturate(e + d), 1.f);
}
