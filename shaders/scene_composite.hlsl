// Scene composite and tone mapping: replaces the game's composite pass
// (bytecode CRC-32 0x5244E47D). Distortion and blur, bloom, two full-screen
// view effects, exposure and the game's 3D lookup table, the user's grading,
// the game's tone curve, and an sRGB encoding dithered for a packed 11-11-10
// float target. The output shader later decodes this picture and multiplies
// it by the UI brightness, so this pass prepares the scene for that.
//
// With the gate closed (tone mapper "Vanilla", or peak or game brightness at
// 0) no setting beyond the gate is read. Neutral values of the view effects,
// the grading and the UI step skip them by branches, and the blur takes at
// most nine samples of t0.
#include "shader_injection.hlsli"
#include "color.hlsli"

Texture2D<float4> t0 : register(t0);       // rendered scene, linear, with mips
Texture2DArray<float4> t1 : register(t1);  // noise: red dithers red
Texture2DArray<float4> t2 : register(t2);  // noise: red dithers green, green dithers blue
Texture3D<float4> t3 : register(t3);       // colour lookup table, log-encoded in and out
Texture2D<float4> t8 : register(t8);       // bloom mask
Texture2D<float4> t9 : register(t9);       // grain of the circular view effect
Texture2D<float4> t12 : register(t12);     // bloom image, with mips
Texture2D<float4> t14 : register(t14);     // distortion: rg offset, b blur amount
Texture2D<float4> t17 : register(t17);     // texel (0, 0) red: scene multiplier
SamplerState s0 : register(s0);
SamplerState s1 : register(s1);
SamplerState s2 : register(s2);
SamplerState s3 : register(s3);
SamplerState s8 : register(s8);
SamplerState s14 : register(s14);

cbuffer cb0 : register(b0) {
  float4 cb0_row[658];  // row 8: factors after the lookup table
};
cbuffer cb1 : register(b1) {
  float4 cb1_row[300];  // row 1 w: noise slice bits; 86 y: scene factor; 178..180: view rays
};
cbuffer cb2 : register(b2) {
  float4 cb2_row[20];      // rows 0..19
  float4 cb2_row_20[32];   // rows 20..51
};

static const float3 kBt709Luma = float3(0.2126f, 0.7152f, 0.0722f);
static const float3 kBt709Y = float3(0.212639004f, 0.715168655f, 0.0721923187f);

float3 Mul(float3 m[3], float3 v) { return float3(dot(m[0], v), dot(m[1], v), dot(m[2], v)); }

static const float3 kBt709ToLms[3] = {
    float3(0.4122214615f, 0.5363325477f, 0.0514459945f),
    float3(0.2119034976f, 0.6806995273f, 0.1073969603f),
    float3(0.0883024633f, 0.2817188501f, 0.6299787164f),
};
static const float3 kLmsToOklab[3] = {
    float3(0.2104542553f, 0.7936177850f, -0.0040720468f),
    float3(1.9779984951f, -2.4285922050f, 0.4505937099f),
    float3(0.0259040371f, 0.7827717662f, -0.8086757660f),
};
static const float3 kOklabToLms[3] = {
    float3(1.f, 0.3963377774f, 0.2158037573f),
    float3(1.f, -0.1055613458f, -0.0638541728f),
    float3(1.f, -0.0894841775f, -1.2914855480f),
};
static const float3 kLmsToBt709[3] = {
    float3(4.0767416954f, -3.3077116013f, 0.2309699357f),
    float3(-1.2684379816f, 2.6097574234f, -0.3413193822f),
    float3(-0.0041960864f, -0.7034186125f, 1.7076146603f),
};
// ACES AP1, with the D65 to D60 Bradford adaptation.
static const float3 kBt709ToAp1[3] = {
    float3(0.6130974293f, 0.3395231366f, 0.0473794527f),
    float3(0.0701937228f, 0.9163538814f, 0.0134523986f),
    float3(0.0206155926f, 0.1095697731f, 0.8698146343f),
};
static const float3 kAp1ToBt709[3] = {
    float3(1.7050509453f, -0.6217921376f, -0.0832588747f),
    float3(-0.1302564144f, 1.1408047676f, -0.0105483187f),
    float3(-0.0240033567f, -0.1289689690f, 1.1529723406f),
};

float SignedCbrt(float x) {
  const float r = exp2(log2(abs(x)) / 3.f);
  return x < 0.f ? -r : r;
}

float3 Bt709ToOklab(float3 c) {
  const float3 lms = Mul(kBt709ToLms, c);
  return Mul(kLmsToOklab, float3(SignedCbrt(lms.x), SignedCbrt(lms.y), SignedCbrt(lms.z)));
}

float3 OklabToBt709(float3 lab) {
  const float3 lms = Mul(kOklabToLms, lab);
  return Mul(kLmsToBt709, lms * lms * lms);
}

// cb1 rows 178 to 180 map a screen position (0..1, y down) to a view direction.
float3 ViewDirection(float2 screen) {
  const float3 p = float3(2.f * screen.x - 1.f, 1.f - 2.f * screen.y, 1.f);
  return float3(dot(cb1_row[178].xyw, p), dot(cb1_row[179].xyw, p), dot(cb1_row[180].xyw, p));
}

// Cubic B-spline filtering of t0 at whole level k from four bilinear taps
// instead of sixteen texel reads.
float4 SampleSceneBSpline(float2 coord, float k) {
  uint width, height, levels;
  t0.GetDimensions(0u, width, height, levels);
  // HLSL takes shift counts modulo 32; the mask keeps that in every compiler.
  const uint shift = uint(k) & 31u;
  const float2 size = float2(uint2(width, height) >> shift);
  const float2 t = coord * size - 0.5f;
  const float2 i = floor(t);
  const float2 f = t - i;
  const float2 f2 = f * f;
  const float2 f3 = f2 * f;
  const float2 one_minus_f = 1.f - f;
  const float2 w0 = one_minus_f * one_minus_f * one_minus_f / 6.f;
  const float2 w1 = (4.f - 6.f * f2 + 3.f * f3) / 6.f;
  const float2 w2 = (1.f + 3.f * f + 3.f * f2 - 3.f * f3) / 6.f;
  const float2 w3 = f3 / 6.f;
  const float2 g0 = w0 + w1;
  const float2 g1 = w2 + w3;
  const float2 h0 = (i - 0.5f + w1 / g0) / size;
  const float2 h1 = (i + 1.5f + w3 / g1) / size;
  const float4 t00 = t0.SampleLevel(s0, float2(h0.x, h0.y), k);
  const float4 t10 = t0.SampleLevel(s0, float2(h1.x, h0.y), k);
  const float4 t01 = t0.SampleLevel(s0, float2(h0.x, h1.y), k);
  const float4 t11 = t0.SampleLevel(s0, float2(h1.x, h1.y), k);
  return g0.y * (g0.x * t00 + (1.f - g0.x) * t10) + (1.f - g0.y) * (g0.x * t01 + (1.f - g0.x) * t11);
}

// The game's tone curve on one channel, in nits around white G: a toe lift
// below T and an exponential shoulder from S that approaches peak P.
float ToneCurve(float c, float white, float peak, float shoulder) {
  float n = c * white;
  const float toe = cb2_row[16].z;
  if (n < toe) {
    const float k = 1.f - n / toe;
    n = n + k * k * cb2_row[15].w;
  }
  if (n >= shoulder) {
    n = shoulder + (peak - shoulder) *
                       (1.f - exp2(-(n - shoulder) / (peak - shoulder) * 1.44269502f));
  }
  return n / white;
}

// Prepares one channel for the output pass: that pass decodes with the curve
// the user chose and multiplies by the UI brightness, so the stored value is
// chosen to make it obtain D(E(c)) * game / UI, E the sRGB encoding and D the
// chosen curve. The result is a linear value, encoded again at the end.
float GammaAndUiRatio(float c, float ratio) {
  const float gamma = injectedData.gamma_correction;
  c = max(c, 0.f);
  const float e = SrgbEncode(c);
  float l = SrgbDecode(e);
  if (gamma == 1.f && e <= 1.f) l = pow(e, 2.2f);
  else if (gamma == 2.f && e <= 1.f) l = pow(e, 2.4f);
  const float v = l * ratio;
  float e2 = SrgbEncode(v);
  if (gamma == 1.f && v <= 1.f) e2 = exp2(0.454545438f * log2(v));
  else if (gamma == 2.f && v <= 1.f) e2 = pow(v, 1.f / 2.4f);
  return SrgbDecode(e2);
}

// One unit in the last place of an unsigned float with `bits` mantissa bits.
float DitherStep(float e, float bits) { return e > 0.f ? exp2(floor(log2(e)) - bits) : 0.f; }

float4 main(float4 texcoord : TEXCOORD0, noperspective float4 position : SV_Position) : SV_Target0 {
  const float2 uv = texcoord.xy;      // distortion map coordinate
  const float2 screen = texcoord.zw;  // 0..1, y down
  const float game_white = cb2_row[10].w;
  const float game_peak = cb2_row[16].x;

  // The gate: user peak and game brightness replace the game's own.
  const bool open = injectedData.tone_mapper > 0.f && injectedData.game_nits > 0.f &&
                    injectedData.peak_nits > 0.f;
  const float peak = open ? injectedData.peak_nits : game_peak;
  const float white = open ? injectedData.game_nits : game_white;
  const float shoulder =
      open ? injectedData.peak_nits / max(game_peak, 1.f) * cb2_row[16].w : cb2_row[16].w;

  // Distortion and blur.
  const float4 distortion = t14.Sample(s14, uv);
  const float2 xy = distortion.rg + screen;
  const float lambda =
      log2(log2((exp2(distortion.b) - 1.f) * cb2_row[11].y + 1.f) + 1.f);
  float4 colour = t0.SampleLevel(s1, xy, lambda);
  [branch] if (lambda > 0.f) {
    const float4 b_lo = SampleSceneBSpline(xy, floor(lambda));
    const float4 b_hi = SampleSceneBSpline(xy, ceil(lambda));
    colour = colour + saturate(lambda) * ((b_lo - colour) + frac(lambda) * (b_hi - b_lo));
  }
  const float alpha = colour.a;
  float3 c = max(colour.rgb, 0.f);

  // Bloom, shaped by the mask.
  const float3 bloom = t12.SampleLevel(s1, xy, 0.f).rgb;
  const float3 mask = t8.Sample(s8, distortion.rg + uv).rgb;
  const float3 k = mask * cb2_row[4].w + cb2_row[4].z;
  // Blends toward the bloom image below -1 and also for NaN; tested on the bits,
  // since the compiler may assume that floats are never NaN.
  const float blend_mode = cb2_row[17].z;
  const bool blend = blend_mode < -1.f || (asuint(blend_mode) & 0x7fffffffu) > 0x7f800000u;
  float3 add = blend ? saturate(k) * (bloom - c) : k * bloom;
  if (open) add *= injectedData.bloom;
  c += add;

  // Radial view effect.
  const float radial = cb2_row[11].x;
  [branch] if (radial != 0.f) {
    const float3 d = ViewDirection(xy);
    const float a = abs(radial);
    const float t = 0.5f + 0.5f * d.z / length(d);
    // Near the view axis m tends to a squared, elsewhere to its square root.
    const float m = sqrt(a) + pow(t, 100.f) * (a * a - sqrt(a));
    c = c + pow(m, 5.f) * (bloom - c);
    c = c * (1.f - m);
    const float y1 = dot(c, kBt709Luma);
    c = c + saturate(radial) * (y1 - c);
    const float r = saturate(radial + 1.f);
    const float y2 = dot(c, kBt709Luma);
    c = float3(y2 + (c.r - y2) * r, c.g * r, c.b * r);
  }

  // Circular view effect.
  const float gain = cb2_row[11].z;
  const float mode = cb2_row[11].w;
  const int slice = int(asuint(cb1_row[1].w));
  [branch] if (gain > 1.f && mode > 0.f) {
    const float3 e = ViewDirection(screen);
    const float q = 1.f / length(e);
    const float z_n = e.z * q;
    const bool wide = mode > 1.f;
    const float z = wide ? 1.f : z_n;
    const float2 offset = t2.Load(int4(0, 0, slice, 0)).rg;
    const float2 p = offset + 6.f * q * e.xy;
    uint grain_width, grain_height, grain_levels;
    t9.GetDimensions(0u, grain_width, grain_height, grain_levels);
    const float2 size = float2(grain_width, grain_height);
    const float2 f = frac(p * size);
    const float2 delta = ((f - 1.f) * f + 0.5f) / size;
    const float n = t9.SampleLevel(s2, float2(p.x - delta.x, p.y - delta.y), 0.f).r +
                    t9.SampleLevel(s2, float2(p.x + delta.x, p.y - delta.y), 0.f).r +
                    t9.SampleLevel(s2, float2(p.x - delta.x, p.y + delta.y), 0.f).r +
                    t9.SampleLevel(s2, float2(p.x + delta.x, p.y + delta.y), 0.f).r;
    const float3 glow_rgb = t12.SampleLevel(s1, screen, 7.f).rgb;
    const float glow = (glow_rgb.r + glow_rgb.g + glow_rgb.b) / 3.f;
    const float mu = (c.r + c.g + c.b) / 3.f;
    const float q_level = mu * (0.75f + 0.125f * n);
    // Inner disc: from 0 at 23 degrees off the axis to 1 at 22 (cos 22 and
    // 1 / (cos 22 - cos 23)); in wide mode a plain falloff.
    float ring;
    if (wide) {
      ring = z_n * z_n * z_n * z_n;
    } else {
      const float k1 = saturate(1.f - saturate((z - 0.9271838665f) * -149.723053f));
      ring = k1 * k1 * (3.f - 2.f * k1);
    }
    // Outer weight: 0 within 24.5 degrees, 1 beyond 25; 0 in wide mode, where z is 1.
    const float k2 = saturate((z - 0.9099612832f) * -273.7081604f);
    // 0.1 e^(16 (z - 1)).
    const float phi = 0.1f * exp2((z - 1.f) * 23.0831203f);
    const float3 tint = float3(0.05f, 0.9f, 0.05f) * gain;
    const float3 c1 = k2 * c + phi * (tint * glow - k2 * c);
    c = c1 + ring * (tint * q_level - c1);
  }

  // Exposure and the lookup table, log-encoded in and out (0.0743487328 is
  // 1 / 13.45012856, 0.89360708 is 1 / 1.11906004).
  const float exposure = t17.Load(int3(0, 0, 0)).r;
  const float f_exposure = exposure * game_white * 1.11906004f;
  const float3 lut_coord =
      cb2_row_20[0].x * 0.0743487328f * log2(1.f + f_exposure * c * cb1_row[86].y * cb2_row[14].xyz) +
      cb2_row_20[0].y;
  const float3 lut = t3.Sample(s3, lut_coord).rgb;
  c = (exp2(lut * 13.45012856f) - 1.f) * (0.89360708f / game_white) * cb0_row[8].xyz;

  if (open) {
    // User grading, skipped when every control is neutral.
    const float exposure_user = injectedData.exposure;
    const float highlights = injectedData.highlights;
    const float shadows = injectedData.shadows;
    const float contrast = injectedData.contrast;
    const float saturation = injectedData.saturation;
    const float flare = injectedData.flare;
    [branch] if (!(exposure_user == 1.f && saturation == 1.f && shadows == 1.f &&
                   highlights == 1.f && contrast == 1.f && flare == 0.f)) {
      c = exposure_user * c;
      const float y_lum = dot(c, kBt709Y);
      const float y = y_lum * 5.55555534f;  // relative to mid grey, 0.18
      const float flare_factor = y == 0.f ? 1.f : (y + flare) / y;
      const float y_c = pow(y, contrast * flare_factor);
      const float y_h = y_c + saturate(y_c) * (pow(y_c, highlights) - y_c);
      const float z = pow(y_h, 2.f - shadows);
      const float y_s = z + saturate(y_h) * (y_h - z);
      // A black pixel stays black rather than dividing by zero.
      if (y_lum > 0.f) c = c * (0.18f * y_s / y_lum);
      else c = 0.f;
      [branch] if (saturation != 1.f) {
        float3 lab = Bt709ToOklab(c);
        lab.yz *= saturation;
        c = OklabToBt709(lab);
        c = Mul(kAp1ToBt709, max(Mul(kBt709ToAp1, c), 0.f));
      }
    }

    // Highlight saturation, full at the user's peak.
    c = max(c, 0.f);
    const float highlight_saturation = injectedData.highlight_saturation;
    [branch] if (highlight_saturation != 1.f) {
      const float r = dot(c, kBt709Y) * injectedData.game_nits / game_white;
      const float w = saturate(log2(max(r, 0.000001f)) /
                               log2(max(injectedData.peak_nits / injectedData.game_nits, 1.001f)));
      float3 lab = Bt709ToOklab(c);
      lab.yz *= 1.f + w * (highlight_saturation - 1.f);
      c = max(OklabToBt709(lab), 0.f);
    }
  }

  [branch] if (cb2_row[17].x != 0.f) {
    c = float3(ToneCurve(c.r, white, peak, shoulder), ToneCurve(c.g, white, peak, shoulder),
               ToneCurve(c.b, white, peak, shoulder));
  }

  [branch] if (open && injectedData.ui_nits > 0.f) {
    const float ratio = injectedData.game_nits / injectedData.ui_nits;
    c = float3(GammaAndUiRatio(c.r, ratio), GammaAndUiRatio(c.g, ratio),
               GammaAndUiRatio(c.b, ratio));
  }

  // sRGB encoding, dithered by one unit in the last place of the packed
  // 11-11-10 float target (6 mantissa bits for red and green, 5 for blue).
  const float3 e = SrgbEncode(c);
  const int2 i = int2(uint2(position.xy) & 63u);
  const float n_r = t1.Load(int4(i, slice, 0)).r;
  const float2 n_gb = t2.Load(int4(i, slice, 0)).rg;
  const float3 step = float3(DitherStep(e.r, 6.f), DitherStep(e.g, 6.f), DitherStep(e.b, 5.f));
  return float4(e + step * float3(n_r, n_gb), alpha);
}
