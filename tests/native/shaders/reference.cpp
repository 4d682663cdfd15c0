/*
 * Evaluates the two passes as plain functions of a Frame and a pixel position. SceneCompositePixel
 * turns the scene into a graded, tone-mapped, sRGB-encoded colour, and OutputEncodePixel decodes
 * such a picture and encodes it as BT.2020 PQ. Both read texels through Load and the sampling
 * functions here and leave the frame unchanged, so pixels do not depend on each other. The passes
 * are coupled through injection entries 1 to 3: step 9 of the composite prepares exactly what the
 * output pass will decode, so a change to one side needs the matching change on the other.
 */
#include "tests/native/shaders/reference.hpp"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace shadertest::reference {

namespace {

// Direct3D's max, min and saturate: a NaN operand yields the other one.
float Max(float a, float b) { return std::fmax(a, b); }
// The lower bound comes first, so NaN becomes 0; with the order swapped it would become 1.
float Saturate(float x) { return std::fmin(std::fmax(x, 0.f), 1.f); }
float Frac(float x) { return x - std::floor(x); }
// Constant rows hold floats, so integers stored in them are read by bit pattern. A stored integer
// 1 would be a tiny fraction as a float and convert to 0.
std::uint32_t AsUint(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Also carries LMS and Oklab triples; for Oklab, r, g and b hold L, a and b.
struct Vec3 {
  float r = 0, g = 0, b = 0;
  float& operator[](int i) { return (&r)[i]; }
  float operator[](int i) const { return (&r)[i]; }
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
Vec3 operator*(Vec3 a, Vec3 b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Vec3 operator*(float s, Vec3 a) { return {s * a.r, s * a.g, s * a.b}; }
Vec3 Rgb(Float4 v) { return {v.x, v.y, v.z}; }
float Dot(Vec3 a, Vec3 b) { return a.r * b.r + a.g * b.g + a.b * b.b; }
Vec3 Max0(Vec3 c) { return {Max(c.r, 0.f), Max(c.g, 0.f), Max(c.b, 0.f)}; }

struct Matrix {
  Vec3 rows[3];
  Vec3 operator*(Vec3 v) const { return {Dot(rows[0], v), Dot(rows[1], v), Dot(rows[2], v)}; }
};

int Clamp(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

// Clamps to the edge on every axis, so the filters may ask for neighbours at -1 or one past the
// end.
Float4 Texel(const Texture& t, int level, int x, int y, int slice) {
  return t.Texel(level, Clamp(x, int(t.Width(level))), Clamp(y, int(t.Height(level))),
                 Clamp(slice, int(t.Slices(level))));
}

// Texel centres lie at half-integers, hence the shift by 0.5. With width 4, u = 0.5 gives x = 1.5,
// an even mix of texels 1 and 2; u = 0 gives x = -0.5, where both neighbours clamp to texel 0.
Float4 Filter2D(const Texture& t, int level, float u, float v, int slice, bool linear) {
  const float w = float(t.Width(level)), h = float(t.Height(level));
  if (!linear) return Texel(t, level, int(std::floor(u * w)), int(std::floor(v * h)), slice);
  const float x = u * w - 0.5f, y = v * h - 0.5f;
  const int i = int(std::floor(x)), j = int(std::floor(y));
  const float a = x - std::floor(x), b = y - std::floor(y);
  return (1 - a) * (1 - b) * Texel(t, level, i, j, slice) + a * (1 - b) * Texel(t, level, i + 1, j, slice) +
         (1 - a) * b * Texel(t, level, i, j + 1, slice) + a * b * Texel(t, level, i + 1, j + 1, slice);
}

}  // namespace

// Unlike Texel, this does not clamp. The level is tested first because the size checks depend on
// it.
Float4 Load(const Texture& t, int x, int y, int slice, int level) {
  if (level < 0 || level >= int(t.levels.size()) || x < 0 || y < 0 || slice < 0 ||
      x >= int(t.Width(level)) || y >= int(t.Height(level)) || slice >= int(t.Slices(level)))
    return {};  // out of range reads give zero
  return t.Texel(level, x, y, slice);
}

Float4 SampleLevel(const Texture& t, const Sampler& s, float u, float v, float lod, int slice) {
  const float last = float(t.levels.size() - 1);
  // Blends two levels: lod 2.25 takes level 2 and moves a quarter of the way to level 3. Values
  // outside the chain clamp to its ends.
  if (s.linear_mips) {
    const float d = std::fmin(std::fmax(lod, 0.f), last);
    const int lo = int(std::floor(d));
    const int hi = std::min(lo + 1, int(last));
    const float delta = d - float(lo);
    const Float4 a = Filter2D(t, lo, u, v, slice, s.linear);
    // At a whole level the next one must not contribute: even with weight 0, an infinity there
    // would turn the result into NaN.
    if (delta == 0.f) return a;
    return a + delta * (Filter2D(t, hi, u, v, slice, s.linear) - a);
  }
  // Nearest level, with ties going to the finer one: 1.5 gives ceil(2.0) - 1 = 1, and 1.6 gives
  // ceil(2.1) - 1 = 2.
  const float d = lod <= 0.5f ? 0.f : std::ceil(lod + 0.5f) - 1.f;
  return Filter2D(t, int(std::fmin(d, last)), u, v, slice, s.linear);
}

// Reads level 0 only. The linear case sums the eight surrounding texels, whose weights add up to
// 1.
Float4 Sample3D(const Texture& t, const Sampler& s, float u, float v, float w) {
  const float fx = u * float(t.width) - 0.5f, fy = v * float(t.height) - 0.5f,
              fz = w * float(t.depth) - 0.5f;
  if (!s.linear)
    return Texel(t, 0, int(std::floor(u * float(t.width))), int(std::floor(v * float(t.height))),
                 int(std::floor(w * float(t.depth))));
  const int i = int(std::floor(fx)), j = int(std::floor(fy)), k = int(std::floor(fz));
  const float a = fx - std::floor(fx), b = fy - std::floor(fy), c = fz - std::floor(fz);
  Float4 out;
  for (int dz = 0; dz < 2; ++dz)
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) {
        const float weight = (dx ? a : 1 - a) * (dy ? b : 1 - b) * (dz ? c : 1 - c);
        out = out + weight * Texel(t, 0, i + dx, j + dy, k + dz);
      }
  return out;
}

// Negative input stays on the linear segment, so pow never sees a negative base there. SrgbEncode
// behaves the same way.
float SrgbDecode(float e) {
  return e <= 0.04045f ? e * 0.0773993805f : std::pow(e * 0.947867334f + 0.0521327034f, 2.4f);
}

float SrgbEncode(float c) {
  return c <= 0.0031308f ? 12.92f * c : 1.055f * std::exp2(0.416666657f * std::log2(c)) - 0.055f;
}

// 10000 nits encode to 1, since c1 + c2 and 1 + c3 are both 19.6875. Negative and NaN input count
// as 0 nits; larger input is not clamped here.
float PqEncode(float nits) {
  const float m1 = 0.1593017578125f, m2 = 78.84375f, c1 = 0.8359375f, c2 = 18.8515625f,
              c3 = 18.6875f;
  const float y = Max(0.f, nits) * 0.0001f;
  const float p = std::pow(y, m1);
  return std::pow((c1 + c2 * p) / (1.f + c3 * p), m2);
}

// ---------------------------------------------------------------------------
// Output encoding.

Float4 OutputEncodePixel(const Frame& f, std::uint32_t px, std::uint32_t py) {
  const auto& in = f.injection;
  const Rows& cb0 = f.cbuffers.at(0);
  const Float4 texcoord = f.Attribute(1, px, py);

  // 1. The picture at mip level 0.
  const Vec3 s = Rgb(SampleLevel(f.textures.at(0), f.samplers.at(0), texcoord.x, texcoord.y, 0.f));

  // 2, 3. Decoding: sRGB, or a pure power for channels at or below 1.
  Vec3 l;
  // The sRGB result stands unless a power mode replaces it, so channels above 1 keep the sRGB
  // curve in every mode. Black stays 0 in the power modes, as log2 gives minus infinity and exp2
  // turns that into 0.
  for (int c = 0; c < 3; ++c) {
    l[c] = SrgbDecode(s[c]);
    if (in[3] == 1.f && s[c] <= 1.f) l[c] = std::exp2(2.2f * std::log2(s[c]));
    if (in[3] == 2.f && s[c] <= 1.f) l[c] = std::exp2(2.4f * std::log2(s[c]));
  }

  // 4, 5. Brightness in nits.
  const float w = (in[4] > 0.f && in[1] > 0.f && in[2] > 0.f) ? in[2] : cb0[0].x;
  // The scale is in[2] only when entries 4, 1 and 2 are all positive; otherwise it is cb0[0].x.
  const Vec3 nits = w * l;

  // 6. BT.709 to BT.2020.
  const Matrix to2020{{{0.6274039149f, 0.3292830288f, 0.0433130562f},
                       {0.0690973103f, 0.9195402861f, 0.0113623198f},
                       {0.0163914394f, 0.0880133137f, 0.8955953121f}}};
  Vec3 c2020 = to2020 * nits;

  // 7. Monochrome.
  if (AsUint(cb0[3].y) != 0) {
    // These are BT.2020 luminance weights, so this must follow the matrix above.
    const float y = 0.2627f * c2020.r + 0.678f * c2020.g + 0.0593f * c2020.b;
    c2020 = {y, y, y};
  }

  // 8 to 10. PQ, dither from the 64 x 64 tile of slice 0, clamp.
  const float n = Load(f.textures.at(1), int(px & 63), int(py & 63), 0, 0).x;
  // Noise from 0 to 1 becomes an offset of at most half of 1/1023, one 10-bit code. All three
  // channels share it, and it is added after PQ, where the codes are evenly spaced.
  const float d = (n - 0.5f) * 0.000977517106f;
  Float4 out{0, 0, 0, 1};
  for (int c = 0; c < 3; ++c) out[c] = Saturate(PqEncode(c2020[c]) + d);
  return out;
}

// ---------------------------------------------------------------------------
// Scene composite.

namespace {

// The radial effect uses the rounded weights and the grading the longer ones; merging them would
// change the results slightly.
const Vec3 kLuma709{0.2126f, 0.7152f, 0.0722f};
const Vec3 kY709{0.212639004f, 0.715168655f, 0.0721923187f};

// The logarithm sees only the magnitude and the sign is put back afterwards, so negative LMS
// values survive.
float Cbrt(float x) {
  const float r = std::exp2(std::log2(std::fabs(x)) / 3.f);
  return x < 0.f ? -r : r;
}

// Takes linear BT.709. Callers scale g and b by one factor to change saturation while L and the
// hue angle stay fixed.
Vec3 ToOklab(Vec3 c) {
  const Matrix to_lms{{{0.4122214615f, 0.5363325477f, 0.0514459945f},
                       {0.2119034976f, 0.6806995273f, 0.1073969603f},
                       {0.0883024633f, 0.2817188501f, 0.6299787164f}}};
  const Matrix to_lab{{{0.2104542553f, 0.7936177850f, -0.0040720468f},
                       {1.9779984951f, -2.4285922050f, 0.4505937099f},
                       {0.0259040371f, 0.7827717662f, -0.8086757660f}}};
  const Vec3 lms = to_lms * c;
  return to_lab * Vec3{Cbrt(lms.r), Cbrt(lms.g), Cbrt(lms.b)};
}

Vec3 FromOklab(Vec3 lab) {
  const float L = lab.r, a = lab.g, b = lab.b;
  const float l = L + 0.3963377774f * a + 0.2158037573f * b;
  const float m = L - 0.1055613458f * a - 0.0638541728f * b;
  const float s = L - 0.0894841775f * a - 1.2914855480f * b;
  const Matrix to_709{{{4.0767416954f, -3.3077116013f, 0.2309699357f},
                       {-1.2684379816f, 2.6097574234f, -0.3413193822f},
                       {-0.0041960864f, -0.7034186125f, 1.7076146603f}}};
  return to_709 * Vec3{l * l * l, m * m * m, s * s * s};
}

// Negatives are cut in AP1, not in BT.709, so a colour outside BT.709 but inside AP1 keeps its
// negative components.
Vec3 ClampToAp1(Vec3 c) {
  const Matrix to_ap1{{{0.6130974293f, 0.3395231366f, 0.0473794527f},
                       {0.0701937228f, 0.9163538814f, 0.0134523986f},
                       {0.0206155926f, 0.1095697731f, 0.8698146343f}}};
  const Matrix from_ap1{{{1.7050509453f, -0.6217921376f, -0.0832588747f},
                         {-0.1302564144f, 1.1408047676f, -0.0105483187f},
                         {-0.0240033567f, -0.1289689690f, 1.1529723406f}}};
  return from_ap1 * Max0(to_ap1 * c);
}

// Maps screen coordinates to -1..1 with Y pointing up, so (0, 0) becomes (-1, 1). The z column is
// left out, and the result is not normalised: callers divide by Length.
Vec3 Direction(const Rows& cb1, float sx, float sy) {
  const float X = 2.f * sx - 1.f, Y = 1.f - 2.f * sy;
  auto row = [&](int r) { return cb1[r].x * X + cb1[r].y * Y + cb1[r].w; };
  return {row(178), row(179), row(180)};
}

float Length(Vec3 v) { return std::sqrt(Dot(v, v)); }

// The cubic B-spline of the scene at whole level k from four bilinear taps.
Float4 BSpline(const Frame& f, float x, float y, float k) {
  const Texture& t0 = f.textures.at(0);
  const Sampler& s0 = f.samplers.at(0);
  // HLSL shifts use only the low five bits of the count; the remainder reproduces that and keeps
  // the C++ shift defined.
  const std::uint32_t shift = std::uint32_t(k) % 32;
  const float size[2] = {float(t0.width >> shift), float(t0.height >> shift)};
  const float coord[2] = {x, y};
  float g0[2], h0[2], h1[2];
  // Each axis folds four spline weights into two taps placed between texels, so that the bilinear
  // filter does the inner mixing. At fr = 0 the weights are 1/6, 4/6, 1/6 and 0: g0 is 5/6 and its
  // tap lies 0.8 of the way from texel i - 1 to texel i.
  for (int a = 0; a < 2; ++a) {
    const float t = coord[a] * size[a] - 0.5f;
    const float i = std::floor(t);
    const float fr = t - i;
    const float w0 = (1 - fr) * (1 - fr) * (1 - fr) / 6.f;
    const float w1 = (4 - 6 * fr * fr + 3 * fr * fr * fr) / 6.f;
    const float w2 = (1 + 3 * fr + 3 * fr * fr - 3 * fr * fr * fr) / 6.f;
    const float w3 = fr * fr * fr / 6.f;
    g0[a] = w0 + w1;
    const float g1 = w2 + w3;
    h0[a] = (i - 0.5f + w1 / g0[a]) / size[a];
    h1[a] = (i + 1.5f + w3 / g1) / size[a];
  }
  auto tap = [&](float u, float v) { return SampleLevel(t0, s0, u, v, k); };
  // The four weights add up to 1, so 1 - g0 stands for the weight of the second tap.
  return g0[1] * (g0[0] * tap(h0[0], h0[1]) + (1 - g0[0]) * tap(h1[0], h0[1])) +
         (1 - g0[1]) * (g0[0] * tap(h0[0], h1[1]) + (1 - g0[0]) * tap(h1[0], h1[1]));
}

// Spacing of neighbouring floats with that many mantissa bits around e: 0.5 with 6 bits gives
// 2^(-1 - 6) = 1/128. Zero and negative values get no dither.
float DitherStep(float e, int mantissa_bits) {
  return e > 0.f ? std::exp2(std::floor(std::log2(e)) - float(mantissa_bits)) : 0.f;
}

const Texture& SingleLevel(const Frame& f, int reg) {
  const Texture& t = f.textures.at(reg);
  // Ordinary (derivative) sampling is modelled as level 0, true only for one level.
  if (t.levels.size() != 1) throw std::logic_error("implicitly sampled texture with mips");
  return t;
}

}  // namespace

Float4 SceneCompositePixel(const Frame& f, std::uint32_t px, std::uint32_t py) {
  const auto& in = f.injection;
  const Rows& cb0 = f.cbuffers.at(0);
  const Rows& cb1 = f.cbuffers.at(1);
  const Rows& cb2 = f.cbuffers.at(2);
  const Float4 texcoord = f.Attribute(0, px, py);
  // The first pair addresses the distortion and mask textures; the second is the scene position
  // that the distortion shifts.
  const float u = texcoord.x, v = texcoord.y, U = texcoord.z, V = texcoord.w;
  const float game_white = cb2[10].w;

  // Step 0: the gate.
  const bool open = in[4] > 0.f && in[1] > 0.f && in[0] > 0.f;
  // P is the tone curve's ceiling, G its scale and S the start of its shoulder. With the gate open
  // S moves in proportion to the ceiling: in[0] = 1000 against cb2[16].x = 500 doubles cb2[16].w.
  const float P = open ? in[0] : cb2[16].x;
  const float G = open ? in[1] : cb2[10].w;
  const float S = open ? in[0] / Max(cb2[16].x, 1.f) * cb2[16].w : cb2[16].w;

  // Step 1: distortion and blur.
  const Float4 D = SampleLevel(SingleLevel(f, 14), f.samplers.at(14), u, v, 0.f);
  const float x1 = D.x + U, y1 = D.y + V;
  // D.z = 0 gives level 0, no blur. With cb2[11].y = 1, D.z = 3 gives log2(log2(8) + 1) = 2.
  const float lambda = std::log2(std::log2((std::exp2(D.z) - 1.f) * cb2[11].y + 1.f) + 1.f);
  const Float4 A = SampleLevel(f.textures.at(0), f.samplers.at(1), x1, y1, lambda);
  Float4 colour = A;
  if (lambda > 0.f) {
    const Float4 lo = BSpline(f, x1, y1, std::floor(lambda));
    const Float4 hi = BSpline(f, x1, y1, std::ceil(lambda));
    // Below level 1 the plain sample fades into the spline: 0.5 takes half of A and half of the
    // mean of levels 0 and 1. From 1 upwards only the spline counts, mixed between its two levels.
    colour = A + Saturate(lambda) * ((lo - A) + Frac(lambda) * (hi - lo));
  }
  const float alpha = colour.w;
  Vec3 C = Max0(Rgb(colour));

  // Step 2: bloom.
  const Vec3 Bl = Rgb(SampleLevel(f.textures.at(12), f.samplers.at(1), x1, y1, 0.f));
  const Vec3 Mk = Rgb(SampleLevel(SingleLevel(f, 8), f.samplers.at(8), D.x + u, D.y + v, 0.f));
  Vec3 K;
  for (int c = 0; c < 3; ++c) K[c] = Mk[c] * cb2[4].w + cb2[4].z;
  Vec3 add;
  // Written as a negation so that NaN also takes this branch. Here K is a blend weight towards the
  // bloom and must be clamped; in the other branch it is a free gain.
  if (!(cb2[17].z >= -1.f)) add = Vec3{Saturate(K.r), Saturate(K.g), Saturate(K.b)} * (Bl - C);
  else add = K * Bl;
  if (open) add = in[10] * add;
  C = C + add;

  // Step 3: radial view effect.
  const float s = cb2[11].x;
  if (s != 0.f) {
    const Vec3 d = Direction(cb1, x1, y1);
    const float a = std::fabs(s);
    const float t = 0.5f + 0.5f * d.b / Length(d);
    // Blends from sqrt(a) to a * a as the direction nears +z, and the high power keeps that centre
    // small. For a = 0.25, m is 0.0625 straight ahead and close to 0.5 elsewhere.
    const float m = std::sqrt(a) + std::pow(t, 100.f) * (a * a - std::sqrt(a));
    C = C + std::pow(m, 5.f) * (Bl - C);
    C = (1.f - m) * C;
    const float Y1 = Dot(kLuma709, C);
    C = C + Saturate(s) * (Vec3{Y1, Y1, Y1} - C);
    // Acts only for negative s, as r is 1 otherwise. At s = -1 green and blue vanish and red
    // becomes the luminance; the step above greys the colour for positive s.
    const float r = Saturate(s + 1.f);
    const float Y2 = Dot(kLuma709, C);
    C = {Y2 + (C.r - Y2) * r, C.g * r, C.b * r};
  }

  // Step 4: circular view effect.
  const float g = cb2[11].z;
  const int slice = int(AsUint(cb1[1].w));
  if (g > 1.f && cb2[11].w > 0.f) {
    // Uses the undistorted position, unlike the radial effect above.
    const Vec3 e = Direction(cb1, U, V);
    const float q = 1.f / Length(e);
    const float z_n = e.b * q;
    const bool wide = cb2[11].w > 1.f;
    const float z = wide ? 1.f : z_n;
    // One texel per slice supplies the offset, so the whole noise pattern moves together when the
    // slice changes.
    const Float4 o = Load(f.textures.at(2), 0, 0, slice, 0);
    const float p[2] = {o.x + 6.f * q * e.r, o.y + 6.f * q * e.g};
    const Texture& t9 = f.textures.at(9);
    const float size[2] = {float(t9.width), float(t9.height)};
    float delta[2];
    for (int i = 0; i < 2; ++i) {
      const float fr = Frac(p[i] * size[i]);
      // The tap offset runs from half a texel at fr = 0 down to a quarter at fr = 0.5, which
      // smooths the noise across texel borders.
      delta[i] = ((fr - 1.f) * fr + 0.5f) / size[i];
    }
    const Sampler& s2 = f.samplers.at(2);
    const float n = SampleLevel(t9, s2, p[0] - delta[0], p[1] - delta[1], 0.f).x +
                    SampleLevel(t9, s2, p[0] + delta[0], p[1] - delta[1], 0.f).x +
                    SampleLevel(t9, s2, p[0] - delta[0], p[1] + delta[1], 0.f).x +
                    SampleLevel(t9, s2, p[0] + delta[0], p[1] + delta[1], 0.f).x;
    const Vec3 glow3 = Rgb(SampleLevel(f.textures.at(12), f.samplers.at(1), U, V, 7.f));
    const float glow = (glow3.r + glow3.g + glow3.b) / 3.f;
    const float mu = (C.r + C.g + C.b) / 3.f;
    // n is the sum of four taps, not their mean; for noise from 0 to 1 the factor runs from 0.75
    // to 1.25.
    const float Q = mu * (0.75f + 0.125f * n);
    float ring;
    if (wide) {
      ring = z_n * z_n * z_n * z_n;
    } else {
      // A smooth edge in the cosine z: 0 up to about 0.9205 and 1 from 0.9272.
      const float k1 = Saturate(1.f - Saturate((z - 0.9271838665f) * -149.723053f));
      ring = k1 * k1 * (3.f - 2.f * k1);
    }
    // The scene returns only below z of about 0.9100 and is complete at 0.9063, which leaves a
    // dark border outside the ring. The wide mode has no outside, so it stays 0.
    const float k2 = wide ? 0.f : Saturate((z - 0.9099612832f) * -273.7081604f);
    const float phi = 0.1f * std::exp2((z - 1.f) * 23.0831203f);
    const Vec3 tint = g * Vec3{0.05f, 0.9f, 0.05f};
    const Vec3 c1 = k2 * C + phi * (glow * tint - k2 * C);
    C = c1 + ring * (Q * tint - c1);
  }

  // Step 5: exposure and the lookup table.
  const float E = Load(f.textures.at(17), 0, 0, 0, 0).x;
  // 1.11906004 is the reciprocal of 0.89360708, so the factor and game_white cancel after the
  // table, while the exposure E remains.
  const float F = E * game_white * 1.11906004f;
  const float factor[3] = {cb2[14].x, cb2[14].y, cb2[14].z};
  float coord[3];
  // The table is addressed by log2(1 + x), scaled by the reciprocal of the 13.45012856 used to
  // expand its output. Black therefore lands on cb2[20].y.
  for (int c = 0; c < 3; ++c)
    coord[c] = cb2[20].x * 0.0743487328f * std::log2(1.f + F * C[c] * cb1[86].y * factor[c]) + cb2[20].y;
  const Vec3 L = Rgb(Sample3D(SingleLevel(f, 3), f.samplers.at(3), coord[0], coord[1], coord[2]));
  const float after[3] = {cb0[8].x, cb0[8].y, cb0[8].z};
  for (int c = 0; c < 3; ++c)
    C[c] = (std::exp2(L[c] * 13.45012856f) - 1.f) * (0.89360708f / game_white) * after[c];

  if (open) {
    // Step 6: user grading.
    const bool neutral = in[5] == 1.f && in[9] == 1.f && in[7] == 1.f && in[6] == 1.f &&
                         in[8] == 1.f && in[11] == 0.f;
    // Neutral settings must leave the colour untouched; the steps below would still turn a colour
    // with Y at or below 0 black.
    if (!neutral) {
      C = in[5] * C;
      const float Y = Dot(kY709, C);
      // Dividing by 0.18 puts middle grey at 1, which every power below leaves in place, so
      // contrast, highlights and shadows pivot there.
      const float y = Y * 5.55555534f;
      // Raises the exponent most in the dark: in[11] = 0.01 gives 1.1 at y = 0.1 but 1.01 at y =
      // 1. Zero is handled apart to avoid 0 / 0.
      const float flare = y == 0.f ? 1.f : (y + in[11]) / y;
      const float yc = std::pow(y, in[8] * flare);
      const float yh = yc + Saturate(yc) * (std::pow(yc, in[6]) - yc);
      const float z = std::pow(yh, 2.f - in[7]);
      // At yh of 1 and above the shadow power is fully blended out. Below that, in[7] above 1
      // gives an exponent under 1 and so lifts the shadows.
      const float ys = z + Saturate(yh) * (yh - z);
      C = Y > 0.f ? (0.18f * ys / Y) * C : Vec3{};
      if (in[9] != 1.f) {
        Vec3 lab = ToOklab(C);
        lab.g *= in[9];
        lab.b *= in[9];
        C = ClampToAp1(FromOklab(lab));
      }
    }

    // Step 7: highlight saturation.
    C = Max0(C);
    if (in[12] != 1.f) {
      const float Y = Dot(kY709, C);
      const float r = Y * in[1] / game_white;
      // Runs from 0 at r = 1 to 1 at r = in[0] / in[1], on a log scale. With 1000 and 200, r = 5
      // gives 1. The floors keep log2 finite and the divisor above 0.
      const float w = Saturate(std::log2(Max(r, 0.000001f)) / std::log2(Max(in[0] / in[1], 1.001f)));
      Vec3 lab = ToOklab(C);
      const float k = 1.f + w * (in[12] - 1.f);
      lab.g *= k;
      lab.b *= k;
      C = Max0(FromOklab(lab));
    }
  }

  // Step 8: the game's tone curve.
  if (cb2[17].x != 0.f) {
    const float T = cb2[16].z, lift = cb2[15].w;
    for (int c = 0; c < 3; ++c) {
      float n = C[c] * G;
      // The toe adds the full lift at n = 0 and nothing at T, so the curve has no jump there.
      if (n < T) n = n + (1.f - n / T) * (1.f - n / T) * lift;
      // 1.44269502 is 1 / ln 2, which makes this 1 - e^-x: it leaves S with slope 1 and approaches
      // P without crossing it. With S = 500 and P = 1000, n = 1000 becomes about 816.
      if (n >= S) n = S + (P - S) * (1.f - std::exp2(-(n - S) / (P - S) * 1.44269502f));
      C[c] = n / G;
    }
  }

  // Step 9: gamma correction and the UI ratio.
  if (open && in[2] > 0.f) {
    // The output pass multiplies by in[2], so this ratio leaves the scene at in[1] while a UI
    // drawn in between gets in[2].
    const float rho = in[1] / in[2];
    for (int c = 0; c < 3; ++c) {
      const float x = Max(C[c], 0.f);
      const float e = SrgbEncode(x);
      float l = SrgbDecode(e);
      if (in[3] == 1.f && e <= 1.f) l = std::pow(e, 2.2f);
      if (in[3] == 2.f && e <= 1.f) l = std::pow(e, 2.4f);
      const float val = l * rho;
      // Inverts the decoding that OutputEncodePixel will apply for the same in[3], including the
      // switch to sRGB above 1. The SrgbDecode that follows cancels against the SrgbEncode of step
      // 10, so e2 is what reaches the picture.
      float e2 = SrgbEncode(val);
      if (in[3] == 1.f && val <= 1.f) e2 = std::exp2(0.454545438f * std::log2(val));
      if (in[3] == 2.f && val <= 1.f) e2 = std::pow(val, 1.f / 2.4f);
      C[c] = SrgbDecode(e2);
    }
  }

  // Step 10: encoding and dither.
  const int ix = int(px & 63), iy = int(py & 63);
  const float n_r = Load(f.textures.at(1), ix, iy, slice, 0).x;
  const Float4 n2 = Load(f.textures.at(2), ix, iy, slice, 0);
  const float noise[3] = {n_r, n2.x, n2.y};
  // Blue has one mantissa bit less, so for equal values its dither step is twice that of red and
  // green.
  const int bits[3] = {6, 6, 5};
  Float4 out{0, 0, 0, alpha};
  for (int c = 0; c < 3; ++c) {
    const float e = SrgbEncode(C[c]);
    out[c] = e + DitherStep(e, bits[c]) * noise[c];
  }
  return out;
}

namespace {

// Pixels are appended row by row from the top, so pixel (x, y) ends up at index y * width + x.
template <class Pixel>
Image Whole(const Frame& f, Pixel pixel) {
  Image out;
  out.width = f.width;
  out.height = f.height;
  for (std::uint32_t y = 0; y < f.height; ++y)
    for (std::uint32_t x = 0; x < f.width; ++x) out.pixels.push_back(pixel(f, x, y));
  return out;
}

}  // namespace

Image OutputEncode(const Frame& f) { return Whole(f, OutputEncodePixel); }
Image SceneComposite(const Frame& f) { return Whole(f, SceneCompositePixel); }

}  // namespace shadertest::reference
