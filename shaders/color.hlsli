// Transfer functions shared by both custom shaders. Scalar, so that each
// channel's own branch stays a plain select in every compiler.
#ifndef ORVANE_COLOR_HLSLI
#define ORVANE_COLOR_HLSLI

// IEC 61966-2-1 decoding. No clamp: values at or below 0.04045, negative ones
// included, take the linear segment.
float SrgbDecode(float e) {
  return e <= 0.04045f ? e * 0.0773993805f : pow(e * 0.947867334f + 0.0521327034f, 2.4f);
}

// IEC 61966-2-1 encoding; a negative value takes the linear segment and stays negative.
float SrgbEncode(float c) {
  return c <= 0.0031308f ? 12.92f * c : 1.055f * exp2(0.416666657f * log2(c)) - 0.055f;
}

float3 SrgbDecode(float3 e) { return float3(SrgbDecode(e.r), SrgbDecode(e.g), SrgbDecode(e.b)); }
float3 SrgbEncode(float3 c) { return float3(SrgbEncode(c.r), SrgbEncode(c.g), SrgbEncode(c.b)); }

#endif
