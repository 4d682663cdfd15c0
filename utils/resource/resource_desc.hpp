// What the resource store derives from the host's descriptions: the view
// description completed from its resource, and the fingerprint (CRC-32) of
// pixel data uploaded into a 2D texture. No Windows headers: built natively
// too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/types.hpp"

namespace utils::resource {

// The fingerprint of one upload. Part of the shared resource record, so its
// layout is fixed for every module of the framework.
struct Fingerprint {
  std::uint32_t origin = 0;  // kOriginCreation or kOriginUpload
  std::uint32_t subresource = 0;
  std::uint32_t crc = 0;  // CRC-32 of byte_count bytes from the data pointer
  std::uint32_t format = 0;  // host format number
  std::uint32_t width = 0;  // of the mip level
  std::uint32_t height = 0;
  std::uint32_t depth = 1;
  std::uint32_t row_pitch = 0;
  std::uint64_t byte_count = 0;
  std::uint64_t byte_count_again = 0;  // the same count a second time
  std::uint8_t whole = 1;  // the upload covered the whole subresource
  std::uint8_t zero[7] = {};
};
static_assert(sizeof(Fingerprint) == 56);
static_assert(offsetof(Fingerprint, crc) == 8);
static_assert(offsetof(Fingerprint, row_pitch) == 28);
static_assert(offsetof(Fingerprint, byte_count) == 32);
static_assert(offsetof(Fingerprint, byte_count_again) == 40);
static_assert(offsetof(Fingerprint, whole) == 48);

constexpr std::uint32_t kOriginCreation = 1;
constexpr std::uint32_t kOriginUpload = 2;

constexpr std::uint32_t kAllLevels = 0xffffffff;
constexpr std::uint32_t kAllLayers = 0xffffffff;

// Block-compressed formats (BC1 to BC5, BC6H, BC7): rows are 4-pixel blocks.
constexpr bool IsBlockCompressed(std::uint32_t format) {
  return (format >= 70 && format <= 84) || (format >= 94 && format <= 99);
}

// Bytes of one row of width pixels (of one row of blocks for compressed
// formats); 0 for formats whose size is not known.
std::uint32_t RowPitch(std::uint32_t format, std::uint32_t width);

// A mip level's width or height: the texture's shifted right by the level,
// at least 1.
std::uint32_t LevelExtent(std::uint32_t extent, std::uint32_t level);

// The mip level of a subresource: its index modulo the level count (a count
// of 0 counts as 1).
std::uint32_t LevelOf(const host::resource_desc& desc, std::uint32_t subresource);

// Whether an upload covers the whole subresource: no box, or a box on a 2D
// texture from 0, 0, 0 to the level's width, height and depth 1.
bool IsWholeUpload(const host::resource_desc& desc, std::uint32_t subresource, const host::subresource_box* box);

// The fingerprint of data uploaded into a subresource. A value results only
// for a whole upload into a 2D texture of non-zero size, with data, and a
// byte count other than 0.
std::optional<Fingerprint> FingerprintUpload(const host::resource_desc& desc, const host::subresource_data& data,
                                             std::uint32_t subresource, std::uint32_t origin, bool whole);

// A view description as the store keeps it. An unknown view type, or a
// missing format on a view that is neither a buffer nor an acceleration
// structure, is rebuilt from the resource's description on Direct3D 10, 11
// and 12 and on Vulkan (a non-zero given format is kept for textures);
// anything else, and every description on Direct3D 9 and OpenGL, is kept as
// given.
host::resource_view_desc CompleteViewDesc(host::device_api api, const host::resource_desc& resource,
                                          std::uint32_t usage_type, const host::resource_view_desc& given);

}  // namespace utils::resource
