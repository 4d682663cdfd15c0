// The rules the resource store applies to host descriptions: completing view
// descriptions, and the fingerprint of uploaded pixel data (sizes, pitches,
// mip levels, block-compressed rows, and when there is no fingerprint).
#include "utils/resource/resource_desc.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace utils::resource;
using host::device_api;
using host::resource_type;
using host::resource_view_type;

// Format numbers used for the expected sizes below: kRgba8 takes 4 bytes a pixel, kBc1 8 bytes and
// kBc7 16 bytes for a block of 4 by 4 pixels.
constexpr std::uint32_t kRgba8 = 28, kBc1 = 71, kBc7 = 98, kR32f = 41;

// The defaults give a plain RGBA8 texture with one layer, one level and one sample. For a 3D
// texture the layers argument is the depth, as both share one field.
host::resource_desc Texture(resource_type type, std::uint32_t width, std::uint32_t height, std::uint16_t layers = 1,
                            std::uint16_t levels = 1, std::uint32_t format = kRgba8, std::uint16_t samples = 1,
                            std::uint32_t flags = 0) {
  host::resource_desc d;
  d.type = type;
  d.texture.width = width;
  d.texture.height = height;
  d.texture.depth_or_layers = layers;
  d.texture.levels = levels;
  d.texture.format = format;
  d.texture.samples = samples;
  d.flags = flags;
  return d;
}

host::resource_desc Buffer(std::uint64_t size) {
  host::resource_desc d;
  d.type = resource_type::buffer;
  d.buffer.size = size;
  return d;
}

// Format 0 means that no format was given, which is one of the two things that make a texture view
// incomplete; an unknown type is the other.
host::resource_view_desc View(resource_view_type type, std::uint32_t format = 0) {
  host::resource_view_desc v;
  v.type = type;
  v.format = format;
  return v;
}

// The fields up to given are the input of CompleteViewDesc; those after it are what the completed
// view must hold.
struct ViewCase {
  const char* name;
  device_api api;
  host::resource_desc resource;
  std::uint32_t usage;
  host::resource_view_desc given;
  resource_view_type type;
  std::uint32_t format;
  std::uint32_t levels;
  std::uint32_t layers;
};

// The view type follows from the resource type, the layer count, the sample count and the cube
// flag. More than one layer selects the array form, so 3 layers of a 2D texture give
// texture_2d_array with a layer count of 3.
TEST(CompleteViewDesc, RebuildsDefaultDescriptionsFromTheResource) {
  // The value all goes into a count that is left open instead of being set to the resource's own
  // number. With uav usage the 2D texture of 7 levels gets a level count of 1, while the 1D array
  // and the 3D texture keep all.
  constexpr std::uint32_t all = 0xffffffff, uav = 8, srv = 0xc0, cube = host::resource_flags::cube_compatible;
  const resource_view_type unknown = resource_view_type::unknown;
  // For cubes the layer count is in faces: 6 layers make a texture_cube_array with 6, not 1. In
  // the last case the given texture_2d type is itself replaced, because the missing format
  // triggers a rebuild and the resource has 6 layers.
  const ViewCase cases[] = {
      {"cube array of 6 layers", device_api::d3d12, Texture(resource_type::texture_2d, 64, 64, 6, 4, kRgba8, 1, cube),
       srv, View(unknown), resource_view_type::texture_cube_array, kRgba8, all, 6},
      {"cube of one layer", device_api::d3d12, Texture(resource_type::texture_2d, 64, 64, 1, 4, kRgba8, 1, cube), srv,
       View(unknown), resource_view_type::texture_cube, kRgba8, all, 1},
      {"unordered access on a mipmapped 2D texture", device_api::d3d12,
       Texture(resource_type::texture_2d, 64, 64, 1, 7), uav, View(unknown), resource_view_type::texture_2d, kRgba8, 1,
       1},
      {"2D array", device_api::d3d11, Texture(resource_type::texture_2d, 64, 64, 3), srv, View(unknown),
       resource_view_type::texture_2d_array, kRgba8, all, 3},
      {"multisample", device_api::d3d10, Texture(resource_type::texture_2d, 64, 64, 1, 1, kRgba8, 4), srv,
       View(unknown), resource_view_type::texture_2d_multisample, kRgba8, all, 1},
      {"multisample array", device_api::vulkan, Texture(resource_type::texture_2d, 64, 64, 2, 1, kRgba8, 4), srv,
       View(unknown), resource_view_type::texture_2d_multisample_array, kRgba8, all, 2},
      {"surface as 2D", device_api::d3d12, Texture(resource_type::surface, 64, 64), srv, View(unknown),
       resource_view_type::texture_2d, kRgba8, all, 1},
      {"1D", device_api::d3d12, Texture(resource_type::texture_1d, 64, 1), srv, View(unknown),
       resource_view_type::texture_1d, kRgba8, all, 1},
      {"1D array", device_api::d3d12, Texture(resource_type::texture_1d, 64, 1, 5), uav, View(unknown),
       resource_view_type::texture_1d_array, kRgba8, all, 5},
      {"3D", device_api::d3d12, Texture(resource_type::texture_3d, 16, 16, 16, 3), uav, View(unknown),
       resource_view_type::texture_3d, kRgba8, all, all},
      {"a given format stays", device_api::d3d12, Texture(resource_type::texture_2d, 64, 64), srv,
       View(unknown, kR32f), resource_view_type::texture_2d, kR32f, all, 1},
      {"a typed view without a format is rebuilt", device_api::d3d12, Texture(resource_type::texture_2d, 64, 64, 6),
       srv, View(resource_view_type::texture_2d), resource_view_type::texture_2d_array, kRgba8, all, 6},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.name);
    const host::resource_view_desc v = CompleteViewDesc(c.api, c.resource, c.usage, c.given);
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.format, c.format);
    // A rebuilt view starts at the first level and the first layer in every case, whatever the
    // usage.
    EXPECT_EQ(v.texture.first_level, 0u);
    EXPECT_EQ(v.texture.level_count, c.levels);
    EXPECT_EQ(v.texture.first_layer, 0u);
    EXPECT_EQ(v.texture.layer_count, c.layers);
  }
}

// The type is taken from the resource, but the range stays the caller's: 128 bytes from offset 64,
// not the buffer's 1024. The format given with the unknown type is cleared to 0.
TEST(CompleteViewDesc, BufferViewsKeepTheirRangeAndDropTheFormat) {
  host::resource_view_desc given = View(resource_view_type::unknown, kR32f);
  given.buffer.offset = 64;
  given.buffer.size = 128;
  const host::resource_view_desc v = CompleteViewDesc(device_api::d3d12, Buffer(1024), 0, given);
  EXPECT_EQ(v.type, resource_view_type::buffer);
  EXPECT_EQ(v.format, 0u);
  EXPECT_EQ(v.buffer.offset, 64u);
  EXPECT_EQ(v.buffer.size, 128u);
}

TEST(CompleteViewDesc, KeepsWhatNeedsNoCompletionOrCannotBeCompleted) {
  // Type and format are both set, so the narrow range of one level from level 2 must survive; a
  // rebuild would widen it again.
  host::resource_view_desc typed = View(resource_view_type::texture_2d, kRgba8);
  typed.texture.first_level = 2;
  typed.texture.level_count = 1;
  // A missing format does not make a buffer view incomplete, unlike the texture view in the test
  // before.
  host::resource_view_desc buffer_without_format = View(resource_view_type::buffer);
  buffer_without_format.buffer.size = 16;
  struct Case {
    const char* name;
    device_api api;
    host::resource_desc resource;
    host::resource_view_desc given;
  } cases[] = {
      {"complete description", device_api::d3d12, Texture(resource_type::texture_2d, 64, 64, 6), typed},
      {"buffer view without a format", device_api::d3d12, Buffer(64), buffer_without_format},
      {"acceleration structure without a format", device_api::vulkan, Buffer(64),
       View(resource_view_type::acceleration_structure)},
      {"Direct3D 9", device_api::d3d9, Texture(resource_type::texture_2d, 64, 64, 6), View(resource_view_type::unknown)},
      {"OpenGL", device_api::opengl, Texture(resource_type::texture_2d, 64, 64, 6), View(resource_view_type::unknown)},
      {"resource of unknown type", device_api::d3d12, host::resource_desc{}, View(resource_view_type::unknown, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const host::resource_view_desc v = CompleteViewDesc(c.api, c.resource, 0, c.given);
    // Compares the whole record, including fields that do not apply to the view type, so the input
    // has to come back byte for byte.
    EXPECT_EQ(0, std::memcmp(&v, &c.given, sizeof v));
  }
}

// Widths that do not fill a unit are rounded up. Ten pixels in BC1 need 3 blocks of 8 bytes, so
// 24; ten pixels at one bit need 2 bytes; five pixels stored in pairs need 3 pairs of 4 bytes, so
// 12. A result of 0 means that the size is not known, and callers must not take it for a real
// pitch.
TEST(RowPitch, FollowsTheFormatTable) {
  struct Case {
    std::uint32_t format, width, pitch;
  } cases[] = {
      {2, 10, 160},   // r32g32b32a32
      {6, 10, 120},   // r32g32b32
      {10, 10, 80},   // r16g16b16a16
      {24, 10, 40},   // r10g10b10a2
      {28, 10, 40},   // r8g8b8a8
      {49, 10, 20},   // r8g8
      {61, 10, 10},   // r8
      {66, 10, 2},    // r1: eight pixels a byte
      {68, 5, 12},    // r8g8_b8g8: two pixels in four bytes
      {71, 10, 24},   // bc1: 3 blocks of 8
      {77, 10, 48},   // bc3: 3 blocks of 16
      {80, 4, 8},     // bc4
      {87, 10, 40},   // b8g8r8a8
      {95, 1, 16},    // bc6h: one block
      {115, 10, 20},  // b4g4r4a4
      {0, 10, 0},     // unknown
      {103, 10, 0},   // nv12: planar, unknown here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format));
    EXPECT_EQ(RowPitch(c.format, c.width), c.pitch);
  }
}

// The extent is halved once per level and held at 1 or more: 64 at level 3 is 8, while at level 9
// the shift would leave 0 and the result is 1.
TEST(LevelExtent, HalvesPerLevelDownToOne) {
  EXPECT_EQ(LevelExtent(64, 0), 64u);
  EXPECT_EQ(LevelExtent(64, 3), 8u);
  EXPECT_EQ(LevelExtent(64, 6), 1u);
  EXPECT_EQ(LevelExtent(64, 9), 1u);
  // Shifting a 32-bit value by 40 is undefined in C++, so a level this high has to be caught
  // before the shift.
  EXPECT_EQ(LevelExtent(64, 40), 1u);
}

// The values wrap after 255, so byte 256 is 0 again. The first bytes do not depend on n, which
// lets one ramp serve cases of different lengths.
std::vector<std::uint8_t> Ramp(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

TEST(FingerprintUpload, MeasuresTheLevelAndHashesItsBytes) {
  // The length must cover the largest case, 16384 bytes for a full 64 by 64 RGBA8 level, since the
  // hash reads that far.
  std::vector<std::uint8_t> ramp = Ramp(20000);  // the host's record points at mutable data
  struct Case {
    const char* name;
    host::resource_desc texture;
    // A pitch of 0 stands for none given; the row pitch is then worked out from the format and the
    // level's width.
    std::uint32_t subresource, row_pitch, slice_pitch;
    std::uint32_t width, height, pitch;
    // The given slice pitch if there is one, otherwise row pitch times rows. A pitch of 300 over 2
    // rows gives 600, but a slice pitch of 1000 wins over 300 times 64.
    std::uint64_t bytes;
    std::uint32_t crc;  // zlib's crc32 of the first `bytes` bytes of the ramp
  } cases[] = {
      {"whole level 0", Texture(resource_type::texture_2d, 64, 64), 0, 0, 0, 64, 64, 256, 16384, 0xe81722f0},
      {"level 1 of 4 (subresource 5)", Texture(resource_type::texture_2d, 64, 64, 2, 4), 5, 0, 0, 32, 32, 128, 4096,
       0xa2912082},
      {"a level count of 0 counts as 1", Texture(resource_type::texture_2d, 64, 64, 4, 0), 3, 0, 0, 64, 64, 256,
       16384, 0xe81722f0},
      {"bc1 rows of blocks", Texture(resource_type::texture_2d, 64, 64, 1, 1, kBc1), 0, 0, 0, 64, 64, 128, 2048,
       0x9f5edd58},
      {"bc7 with partial blocks", Texture(resource_type::texture_2d, 30, 30, 1, 1, kBc7), 0, 0, 0, 30, 30, 128, 1024,
       0xb70b4c26},
      {"the given row pitch", Texture(resource_type::texture_2d, 64, 2), 0, 300, 0, 64, 2, 300, 600, 0x2b00c0c1},
      {"the given slice pitch", Texture(resource_type::texture_2d, 64, 64), 0, 300, 1000, 64, 64, 300, 1000,
       0x74e3fb41},
  };
  // The level is the subresource number modulo the level count: 5 with 4 levels is level 1, so 32
  // by 32 pixels and 4096 bytes. Compressed textures count rows of blocks: 30 by 30 in BC7 is 8 by
  // 8 blocks of 16 bytes, so a pitch of 128 and 1024 bytes in all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const host::subresource_data data{ramp.data(), c.row_pitch, c.slice_pitch};
    const auto f = FingerprintUpload(c.texture, data, c.subresource, kOriginUpload, true);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->origin, kOriginUpload);
    EXPECT_EQ(f->subresource, c.subresource);
    EXPECT_EQ(f->format, c.texture.texture.format);
    EXPECT_EQ(f->width, c.width);
    EXPECT_EQ(f->height, c.height);
    EXPECT_EQ(f->depth, 1u);
    EXPECT_EQ(f->row_pitch, c.pitch);
    EXPECT_EQ(f->byte_count, c.bytes);
    // The size is recorded twice, and both fields must agree.
    EXPECT_EQ(f->byte_count_again, c.bytes);
    EXPECT_EQ(f->whole, 1);
    EXPECT_EQ(f->crc, c.crc);
  }
}

// Each case breaks one condition for a fingerprint, and the result must then be empty, not a hash
// of zero bytes or of a guess.
TEST(FingerprintUpload, GivesNoValueOutsideWholeUploadsIntoSizedTextures) {
  // 64 bytes are just what a 4 by 4 RGBA8 level needs, so too little data is not what refuses
  // these cases.
  std::vector<std::uint8_t> ramp = Ramp(64);
  // Both pitches are 0, so with format 0 there is nothing left from which to work out a size.
  const host::subresource_data data{ramp.data(), 0, 0};
  struct Case {
    const char* name;
    host::resource_desc resource;
    host::subresource_data data;
    bool whole;
  } cases[] = {
      {"part of the subresource", Texture(resource_type::texture_2d, 4, 4), data, false},
      {"a buffer", Buffer(64), data, true},
      {"a 3D texture", Texture(resource_type::texture_3d, 4, 4, 4), data, true},
      {"a 1D texture", Texture(resource_type::texture_1d, 4, 1), data, true},
      {"zero width", Texture(resource_type::texture_2d, 0, 4), data, true},
      {"zero height", Texture(resource_type::texture_2d, 4, 0), data, true},
      {"no data", Texture(resource_type::texture_2d, 4, 4), host::subresource_data{}, true},
      {"a format of unknown size and no pitch", Texture(resource_type::texture_2d, 4, 4, 1, 1, 0), data, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(FingerprintUpload(c.resource, c.data, 0, kOriginUpload, c.whole).has_value());
  }
}

// The box is measured against the extent of the addressed level, not of level 0: at level 2 the 64
// by 32 texture is 16 by 8, so a box of 64 by 32 does not match there.
TEST(IsWholeUpload, NoBoxOrABoxOverTheWholeLevel) {
  // Three levels in one layer, so the subresource number is also the level.
  const host::resource_desc texture = Texture(resource_type::texture_2d, 64, 32, 1, 3);
  struct Case {
    const char* name;
    host::resource_desc resource;
    std::uint32_t subresource;
    // Left, top, front, then right, bottom, back. The last three are end positions, so a box over
    // the full level starts at zeros and ends at the width, the height and 1.
    host::subresource_box box;
    bool whole;
  } cases[] = {
      {"level 0", texture, 0, {0, 0, 0, 64, 32, 1}, true},
      {"level 2", texture, 2, {0, 0, 0, 16, 8, 1}, true},
      {"level 2 boxed as level 0", texture, 2, {0, 0, 0, 64, 32, 1}, false},
      {"offset", texture, 0, {1, 0, 0, 64, 32, 1}, false},
      {"short", texture, 0, {0, 0, 0, 64, 31, 1}, false},
      {"deep", texture, 0, {0, 0, 0, 64, 32, 2}, false},
      {"a 3D texture with a box", Texture(resource_type::texture_3d, 4, 4, 4), 0, {0, 0, 0, 4, 4, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsWholeUpload(c.resource, c.subresource, &c.box), c.whole);
  }
  // Without a box even a 3D texture counts as uploaded whole; the box in the table covers one of
  // its 4 slices and does not.
  EXPECT_TRUE(IsWholeUpload(Texture(resource_type::texture_3d, 4, 4, 4), 0, nullptr));
}

}  // namespace
