// The settings block that the add-on injects into the game's root signatures:
// thirteen 32-bit floats, 52 bytes with no gaps, written as root constants at
// b13 in space 50 before each draw with a replaced shader. The field order is
// the add-on's ShaderInjectData; both custom shaders include this one
// declaration.
#ifndef ORVANE_SHADER_INJECTION_HLSLI
#define ORVANE_SHADER_INJECTION_HLSLI

struct ShaderInjectData {
  float peak_nits;             // display peak for the tone curve, nits
  float game_nits;             // brightness of scene white, nits
  float ui_nits;               // brightness of the UI and of the final picture, nits
  float gamma_correction;      // 0 sRGB, 1 power 2.2, 2 power 2.4
  float tone_mapper;           // 0 the game's own HDR; above 0 the add-on's grading
  float exposure;              // multiplier, 1 = unchanged
  float highlights;            // exponent, 1 = unchanged
  float shadows;               // 1 = unchanged
  float contrast;              // exponent, 1 = unchanged
  float saturation;            // chroma factor, 1 = unchanged
  float bloom;                 // bloom factor, 1 = the game's bloom
  float flare;                 // 0 = off
  float highlight_saturation;  // chroma factor at the peak, 1 = unchanged
};

cbuffer shader_injection : register(b13, space50) {
  ShaderInjectData injectedData;
};

#endif
