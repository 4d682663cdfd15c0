/*
 * Turns ImGui draw data into an RGB picture on the processor. Rasterise fills a float canvas with
 * the background, then walks lists, commands and triangles in their stored order, since each
 * blends over what is already there. Triangle limits each one to its clip rectangle and the
 * canvas, tests pixel centres, and blends the interpolated vertex colour times the sampled texel.
 * Only after the last triangle are the floats rounded to bytes. Crop and WritePng work on that
 * finished picture and its tightly packed rows.
 */
#include "tools/panel_host/raster.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <stb/stb_image_write.h>

namespace panel_host {

namespace {

struct Rgba {
  float r, g, b, a;
};

// The shifts are ImGui's own macros, so the channels come out right whichever packing order ImGui
// was built with.
Rgba Unpack(ImU32 c) {
  return {static_cast<float>((c >> IM_COL32_R_SHIFT) & 0xff) / 255.0f,
          static_cast<float>((c >> IM_COL32_G_SHIFT) & 0xff) / 255.0f,
          static_cast<float>((c >> IM_COL32_B_SHIFT) & 0xff) / 255.0f,
          static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xff) / 255.0f};
}

// Bilinear, clamped to the edge, as a GPU's linear sampler would.
Rgba Sample(const Texture& t, float u, float v) {
  // Texel centres sit at half positions, hence the 0.5: with a width of 4, u = 0.5 gives x = 1.5,
  // an equal mix of texels 1 and 2. The texture must have at least one texel.
  const float x = u * static_cast<float>(t.width) - 0.5f;
  const float y = v * static_cast<float>(t.height) - 0.5f;
  const float fx = std::floor(x), fy = std::floor(y);
  const float ax = x - fx, ay = y - fy;
  auto texel = [&](int tx, int ty) {
    tx = std::clamp(tx, 0, t.width - 1);
    ty = std::clamp(ty, 0, t.height - 1);
    const unsigned char* p = t.rgba + (static_cast<std::size_t>(ty) * t.width + tx) * 4;
    return Rgba{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  };
  // Cast from the floored values: a plain cast of -0.5 would give 0, while floor gives -1, which
  // matches the fraction 0.5 and is then clamped to texel 0.
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const Rgba a = texel(ix, iy), b = texel(ix + 1, iy), c = texel(ix, iy + 1), d = texel(ix + 1, iy + 1);
  auto mix = [&](float p, float q, float r, float s) {
    return (p * (1 - ax) + q * ax) * (1 - ay) + (r * (1 - ax) + s * ax) * ay;
  };
  return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
}

// Three floats per pixel, row by row; overlapping layers blend without being rounded to 8 bits in
// between.
struct Canvas {
  int width, height;
  std::vector<float> rgb;
};

// Twice the signed area of the triangle a, b, p: zero on the line through a and b, with opposite
// signs on its two sides.
float Edge(const ImVec2& a, const ImVec2& b, float px, float py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// A pixel centre exactly on an edge belongs to the triangle only for its top
// and left edges, so two triangles sharing an edge blend it once.
bool TopLeft(const ImVec2& a, const ImVec2& b) {
  return (a.y == b.y && b.x < a.x) || b.y < a.y;
}

void Triangle(Canvas& canvas, const Texture& texture, const ImDrawVert& v0_in, const ImDrawVert& v1_in,
              const ImDrawVert& v2_in, const ImVec4& clip) {
  const ImDrawVert* v0 = &v0_in;
  const ImDrawVert* v1 = &v1_in;
  const ImDrawVert* v2 = &v2_in;
  float area = Edge(v0->pos, v1->pos, v2->pos.x, v2->pos.y);
  // A triangle without area covers nothing, and the weights below divide by the area.
  if (area == 0) return;
  // For (0,0), (10,0), (0,10) the area is 100, so the last two vertices trade places and it
  // becomes -100. Swapping the pointers keeps each position with its colour and texture
  // coordinates.
  if (area > 0) {  // one winding for the rules below
    std::swap(v1, v2);
    area = -area;
  }
  // Bounding box cut to the clip rectangle and the canvas; the limits 0, width and height also
  // keep the pixel index below inside the buffer.
  const float min_x = std::max({clip.x, 0.0f, std::min({v0->pos.x, v1->pos.x, v2->pos.x})});
  const float max_x = std::min({clip.z, static_cast<float>(canvas.width), std::max({v0->pos.x, v1->pos.x, v2->pos.x})});
  const float min_y = std::max({clip.y, 0.0f, std::min({v0->pos.y, v1->pos.y, v2->pos.y})});
  const float max_y = std::min({clip.w, static_cast<float>(canvas.height), std::max({v0->pos.y, v1->pos.y, v2->pos.y})});
  if (min_x >= max_x || min_y >= max_y) return;
  const int x_begin = static_cast<int>(std::floor(min_x)), x_end = static_cast<int>(std::ceil(max_x));
  const int y_begin = static_cast<int>(std::floor(min_y)), y_end = static_cast<int>(std::ceil(max_y));
  const Rgba c0 = Unpack(v0->col), c1 = Unpack(v1->col), c2 = Unpack(v2->col);
  // Each flag belongs to the edge opposite its vertex, with the same vertex order as w0, w1 and
  // w2. Neighbours of one winding walk a shared edge in opposite directions, so the test holds for
  // just one of them.
  const bool tl0 = TopLeft(v1->pos, v2->pos), tl1 = TopLeft(v2->pos, v0->pos), tl2 = TopLeft(v0->pos, v1->pos);
  for (int y = y_begin; y < y_end; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    // The box was rounded outwards, so its border pixels can have centres outside a fractional
    // clip: with clip.y = 10.6, row 10 is visited but its centre 10.5 is skipped.
    if (py < clip.y || py >= clip.w) continue;
    for (int x = x_begin; x < x_end; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      if (px < clip.x || px >= clip.z) continue;
      const float w0 = Edge(v1->pos, v2->pos, px, py);
      const float w1 = Edge(v2->pos, v0->pos, px, py);
      const float w2 = Edge(v0->pos, v1->pos, px, py);
      // Inside is negative for this winding.
      if (w0 > 0 || w1 > 0 || w2 > 0) continue;
      if ((w0 == 0 && !tl0) || (w1 == 0 && !tl1) || (w2 == 0 && !tl2)) continue;
      // The three edge values add up to the area and share its sign, so the weights lie between 0
      // and 1 and sum to 1.
      const float b0 = w0 / area, b1 = w1 / area, b2 = w2 / area;
      const float u = b0 * v0->uv.x + b1 * v1->uv.x + b2 * v2->uv.x;
      const float v = b0 * v0->uv.y + b1 * v1->uv.y + b2 * v2->uv.y;
      const Rgba t = Sample(texture, u, v);
      const float r = (b0 * c0.r + b1 * c1.r + b2 * c2.r) * t.r;
      const float g = (b0 * c0.g + b1 * c1.g + b2 * c2.g) * t.g;
      const float b = (b0 * c0.b + b1 * c1.b + b2 * c2.b) * t.b;
      const float a = (b0 * c0.a + b1 * c1.a + b2 * c2.a) * t.a;
      float* dst = &canvas.rgb[(static_cast<std::size_t>(y) * canvas.width + x) * 3];
      // Source-over blending with colour not premultiplied by alpha; the canvas itself counts as
      // opaque and stores no alpha.
      dst[0] = r * a + dst[0] * (1 - a);
      dst[1] = g * a + dst[1] * (1 - a);
      dst[2] = b * a + dst[2] * (1 - a);
    }
  }
}

// Clamped before the conversion so nothing wraps, then rounded to nearest: 0.5 becomes 127.5 and
// so 128.
std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

// Coordinates count from this picture's own corner, not the canvas's, and must lie inside it.
std::uint32_t Picture::At(int x, int y) const {
  const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}

Picture Rasterise(const ImDrawData& data, int width, int height, std::uint32_t background, const Texture& texture) {
  Canvas canvas{width, height, {}};
  canvas.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  const float bg[3] = {((background >> 16) & 0xff) / 255.0f, ((background >> 8) & 0xff) / 255.0f,
                       (background & 0xff) / 255.0f};
  for (std::size_t i = 0; i < canvas.rgb.size(); ++i) canvas.rgb[i] = bg[i % 3];

  const ImVec2 origin = data.DisplayPos;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr) continue;  // the panel adds none
      // Clip rectangles and vertices share ImGui's display coordinates, so both are moved by
      // DisplayPos; one ImGui unit is then one canvas pixel.
      const ImVec4 clip(cmd.ClipRect.x - origin.x, cmd.ClipRect.y - origin.y, cmd.ClipRect.z - origin.x,
                        cmd.ClipRect.w - origin.y);
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImDrawIdx* idx = &list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)];
        // Indices count from the command's own VtxOffset, not from the start of the list's buffer.
        const ImDrawVert* vtx = &list.VtxBuffer[static_cast<int>(cmd.VtxOffset)];
        // Copies, because the move to the origin must not alter ImGui's buffers: a vertex shared
        // by several triangles would be shifted repeatedly.
        ImDrawVert a = vtx[idx[0]], b = vtx[idx[1]], c = vtx[idx[2]];
        for (ImDrawVert* v : {&a, &b, &c}) v->pos = ImVec2(v->pos.x - origin.x, v->pos.y - origin.y);
        Triangle(canvas, texture, a, b, c, clip);
      }
    }
  }

  Picture picture{width, height, 0, 0, {}};
  picture.rgb.resize(canvas.rgb.size());
  for (std::size_t i = 0; i < canvas.rgb.size(); ++i) picture.rgb[i] = Byte(canvas.rgb[i]);
  return picture;
}

Picture Crop(const Picture& picture, int x, int y, int width, int height) {
  // The corner is clamped first, as the room left for the size depends on it: in a picture 760
  // wide, x = 700 and width = 100 leave 60.
  x = std::clamp(x, 0, picture.width);
  y = std::clamp(y, 0, picture.height);
  width = std::clamp(width, 0, picture.width - x);
  height = std::clamp(height, 0, picture.height - y);
  // Origins add up, so a crop of a crop still knows its place on the canvas.
  Picture out{width, height, picture.origin_x + x, picture.origin_y + y, {}};
  out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int row = 0; row < height; ++row) {
    std::copy_n(&picture.rgb[(static_cast<std::size_t>(y + row) * picture.width + x) * 3],
                static_cast<std::size_t>(width) * 3, &out.rgb[static_cast<std::size_t>(row) * width * 3]);
  }
  return out;
}

bool WritePng(const std::string& path, const Picture& picture) {
  // The 3 is the channel count and the last argument the bytes per row; stb answers 0 on failure.
  return stbi_write_png(path.c_str(), picture.width, picture.height, 3, picture.rgb.data(), picture.width * 3) != 0;
}

}  // namespace panel_host
