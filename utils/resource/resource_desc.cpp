/*
 * Turns host resource descriptions into the derived values that the store's records hold, keeping
 * no state: each result depends on the arguments and one constant format table. On the upload
 * side, IsWholeUpload compares a box with the mip level's size, and FingerprintUpload takes that
 * verdict as its whole argument, works out a byte count and hashes that many bytes. LevelOf and
 * LevelExtent give both the same idea of a level's size. On the view side, CompleteViewDesc first
 * decides whether a description needs rebuilding and may be rebuilt, then derives a new one from
 * the resource's type.
 */
#include "utils/resource/resource_desc.hpp"

#include "utils/crc32/crc32.hpp"

namespace utils::resource {

namespace {

using host::resource_type;
using host::resource_view_type;

// Bytes per element and pixels per element along a row, by host format
// number (the DXGI numbering). Compressed formats store 4-pixel blocks, the
// packed 4:2:2 formats two pixels in four bytes, R1 eight pixels in a byte.
struct FormatSize {
  // Both ends are inclusive, so a single format has first equal to last.
  std::uint32_t first, last;
  std::uint32_t bytes;
  std::uint32_t pixels;
};
// RowPitch takes the first match, so ranges must not overlap. Formats in no range, such as 0 or
// 100 to 114, have no known size. The rows with 4 pixels must cover the same formats as
// IsBlockCompressed, which decides how rows are counted.
constexpr FormatSize kFormatSizes[] = {
    {1, 4, 16, 1},    // r32g32b32a32
    {5, 8, 12, 1},    // r32g32b32
    {9, 14, 8, 1},    // r16g16b16a16
    {15, 18, 8, 1},   // r32g32
    {19, 22, 8, 1},   // r32g8x24, d32 s8x24
    {23, 26, 4, 1},   // r10g10b10a2, r11g11b10
    {27, 32, 4, 1},   // r8g8b8a8
    {33, 38, 4, 1},   // r16g16
    {39, 43, 4, 1},   // r32, d32
    {44, 47, 4, 1},   // r24g8, d24 s8
    {48, 52, 2, 1},   // r8g8
    {53, 59, 2, 1},   // r16, d16
    {60, 65, 1, 1},   // r8, a8
    {66, 66, 1, 8},   // r1
    {67, 67, 4, 1},   // r9g9b9e5
    {68, 69, 4, 2},   // r8g8_b8g8, g8r8_g8b8
    {70, 72, 8, 4},   // bc1
    {73, 78, 16, 4},  // bc2, bc3
    {79, 81, 8, 4},   // bc4
    {82, 84, 16, 4},  // bc5
    {85, 86, 2, 1},   // b5g6r5, b5g5r5a1
    {87, 93, 4, 1},   // b8g8r8a8, b8g8r8x8, r10g10b10_xr_bias_a2
    {94, 99, 16, 4},  // bc6h, bc7
    {115, 115, 2, 1}, // b4g4r4a4
};

bool IsMultisampled(const host::resource_desc& resource) { return resource.texture.samples > 1; }
bool IsCubeCompatible(const host::resource_desc& resource) {
  return (resource.flags & host::resource_flags::cube_compatible) != 0;
}

// The cube flag is tested first, so the sample count matters only for resources without it.
resource_view_type TextureViewType2D(const host::resource_desc& resource) {
  const bool layered = resource.texture.depth_or_layers > 1;
  if (IsCubeCompatible(resource)) {
    return layered ? resource_view_type::texture_cube_array : resource_view_type::texture_cube;
  }
  if (IsMultisampled(resource)) {
    return layered ? resource_view_type::texture_2d_multisample_array : resource_view_type::texture_2d_multisample;
  }
  return layered ? resource_view_type::texture_2d_array : resource_view_type::texture_2d;
}

bool NeedsCompletion(const host::resource_view_desc& given) {
  // An unknown type is enough by itself: such a view is rebuilt even when it names a format.
  if (given.type == resource_view_type::unknown) return true;
  return given.format == 0 && given.type != resource_view_type::buffer &&
         given.type != resource_view_type::acceleration_structure;
}

bool CompletesViews(host::device_api api) {
  switch (api) {
    case host::device_api::d3d10:
    case host::device_api::d3d11:
    case host::device_api::d3d12:
    case host::device_api::vulkan:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::uint32_t RowPitch(std::uint32_t format, std::uint32_t width) {
  for (const FormatSize& size : kFormatSizes) {
    if (format < size.first || format > size.last) continue;
    // Rounds up to whole elements, in 64 bits so that the addition cannot wrap. Format 71 at width
    // 10 gives (10 + 3) / 4 = 3 blocks, hence 24 bytes.
    const std::uint64_t elements = (std::uint64_t{width} + size.pixels - 1) / size.pixels;
    const std::uint64_t pitch = elements * size.bytes;
    // A pitch too large for 32 bits gives the same 0 as an unknown format, not a truncated number.
    return pitch > UINT32_MAX ? 0 : static_cast<std::uint32_t>(pitch);
  }
  return 0;
}

std::uint32_t LevelExtent(std::uint32_t extent, std::uint32_t level) {
  // Shifting by the width of the type or more is undefined; such a level is 1.
  const std::uint32_t shifted = level >= 32 ? 0 : extent >> level;
  // An extent of 5 at level 3 shifts to 0 and becomes 1. An extent of 0 also becomes 1, so callers
  // must test for empty textures beforehand.
  return shifted == 0 ? 1 : shifted;
}

std::uint32_t LevelOf(const host::resource_desc& desc, std::uint32_t subresource) {
  const std::uint32_t levels = desc.texture.levels == 0 ? 1 : desc.texture.levels;
  // With 10 levels, subresource 23 is level 3 of the third layer.
  return subresource % levels;
}

bool IsWholeUpload(const host::resource_desc& desc, std::uint32_t subresource, const host::subresource_box* box) {
  // Tested before the type, so an upload without a box counts as whole for buffers and 3D textures
  // too.
  if (box == nullptr) return true;
  if (desc.type != resource_type::texture_2d) return false;
  const std::uint32_t level = LevelOf(desc, subresource);
  const auto width = static_cast<std::int64_t>(LevelExtent(desc.texture.width, level));
  const auto height = static_cast<std::int64_t>(LevelExtent(desc.texture.height, level));
  // At level 2 of a 256 by 128 texture, only a box ending at 64, 32, 1 passes.
  return box->left == 0 && box->top == 0 && box->front == 0 && box->right == width && box->bottom == height &&
         box->back == 1;
}

std::optional<Fingerprint> FingerprintUpload(const host::resource_desc& desc, const host::subresource_data& data,
                                             std::uint32_t subresource, std::uint32_t origin, bool whole) {
  // Zero sizes must be caught here, on the texture itself, because LevelExtent never returns 0.
  if (desc.type != resource_type::texture_2d || desc.texture.width == 0 || desc.texture.height == 0 ||
      data.data == nullptr || !whole) {
    return std::nullopt;
  }
  const std::uint32_t level = LevelOf(desc, subresource);
  const std::uint32_t format = desc.texture.format;
  Fingerprint f;
  f.origin = origin;
  f.subresource = subresource;
  f.format = format;
  f.width = LevelExtent(desc.texture.width, level);
  f.height = LevelExtent(desc.texture.height, level);
  f.depth = 1;
  f.row_pitch = data.row_pitch != 0 ? data.row_pitch : RowPitch(format, f.width);
  // Compressed data has one row per 4 lines, rounded up: height 10 makes 3 rows.
  const std::uint64_t rows = IsBlockCompressed(format) ? (std::uint64_t{f.height} + 3) / 4 : f.height;
  // A pitch given by the host wins over the computed one, so row padding is hashed too, and data
  // must have this many readable bytes. A 10 by 10 texture of format 71 without pitches counts 24
  // * 3 = 72.
  f.byte_count = data.slice_pitch != 0 ? data.slice_pitch : std::uint64_t{f.row_pitch} * rows;
  // Reached when the format's size is unknown and the host gave neither pitch.
  if (f.byte_count == 0) return std::nullopt;
  f.byte_count_again = f.byte_count;
  f.whole = 1;
  f.crc = utils::crc32(data.data, static_cast<std::size_t>(f.byte_count));
  return f;
}

host::resource_view_desc CompleteViewDesc(host::device_api api, const host::resource_desc& resource,
                                          std::uint32_t usage_type, const host::resource_view_desc& given) {
  if (!NeedsCompletion(given) || !CompletesViews(api)) return given;
  const std::uint32_t format = given.format != 0 ? given.format : resource.texture.format;
  // Starts from a fresh description: besides the format, only a buffer's offset and size are
  // carried over from the given one.
  host::resource_view_desc view;
  switch (resource.type) {
    case resource_type::buffer:
      view.type = resource_view_type::buffer;
      view.format = 0;
      view.buffer.offset = given.buffer.offset;
      view.buffer.size = given.buffer.size;
      // Returns early so that the format assignment after the switch cannot overwrite the 0.
      return view;
    case resource_type::texture_1d:
      view.type = resource.texture.depth_or_layers > 1 ? resource_view_type::texture_1d_array
                                                       : resource_view_type::texture_1d;
      view.texture.level_count = kAllLevels;
      view.texture.layer_count = resource.texture.depth_or_layers;
      break;
    case resource_type::texture_2d:
    case resource_type::surface:
      view.type = TextureViewType2D(resource);
      // An unordered access view binds a single mip level, unlike the other views.
      view.texture.level_count = usage_type == host::resource_usage::unordered_access ? 1 : kAllLevels;
      view.texture.layer_count = resource.texture.depth_or_layers;
      break;
    case resource_type::texture_3d:
      view.type = resource_view_type::texture_3d;
      view.texture.level_count = kAllLevels;
      // For a 3D texture depth_or_layers is a depth, so it is not used as a layer count.
      view.texture.layer_count = kAllLayers;
      break;
    default:
      // Nothing known to rebuild from (an untracked resource the device does not know).
      return given;
  }
  view.format = format;
  return view;
}

}  // namespace utils::resource
