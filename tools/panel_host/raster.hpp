// ImGui's draw lists as a picture: textured, clipped, alpha-blended triangles
// drawn on the processor, pixel centres sampled, shared edges owned by one
// triangle (top-left rule), so that the same draw data gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ImDrawData;

namespace panel_host {

// 8-bit RGB, row by row from the top.
struct Picture {
  int width = 0, height = 0;
  int origin_x = 0, origin_y = 0;  // where its top left corner sat on the canvas
  std::vector<std::uint8_t> rgb;
  // The pixel at (x, y) of the picture as 0xRRGGBB.
  std::uint32_t At(int x, int y) const;
};

// The font atlas ImGui's draw commands sample: RGBA, 8 bits each.
struct Texture {
  int width = 0, height = 0;
  const unsigned char* rgba = nullptr;
};

// Draws `data` over a plain background of `background` (0xRRGGBB) on a
// canvas of width x height pixels; every command samples `texture`.
Picture Rasterise(const ImDrawData& data, int width, int height, std::uint32_t background,
                  const Texture& texture);
// The part from (x, y), width x height, clipped to the picture.
Picture Crop(const Picture& picture, int x, int y, int width, int height);
// Writes it as a PNG; false when the file cannot be written.
bool WritePng(const std::string& path, const Picture& picture);

}  // namespace panel_host
