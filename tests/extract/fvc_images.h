// The FVC2002 B sets used by the extraction tests and the benchmark: their folders, true
// resolutions, and a reader for their plain TIFF files (little-endian, uncompressed 8-bit
// grayscale in strips), enough for these sets only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dactyra::testing {

struct FvcSet {
  const char* name;
  int dpi;
};
inline constexpr FvcSet kFvcSets[4] = {
    {"DB1_B", 500}, {"DB2_B", 569}, {"DB3_B", 500}, {"DB4_B", 500}};

struct GrayPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// Reads a plain TIFF; false for anything else.
inline bool ReadPlainTiff(const std::string& path, GrayPicture* picture) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
  auto u16 = [&](size_t at) -> uint32_t {
    return at + 2 <= data.size() ? data[at] | data[at + 1] << 8 : 0;
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return at + 4 <= data.size() ? u16(at) | u16(at + 2) << 16 : 0;
  };
  if (data.size() < 8 || data[0] != 'I' || data[1] != 'I' || u16(2) != 42) return false;
  const size_t ifd = u32(4);
  const uint32_t entries = u16(ifd);
  uint32_t width = 0, height = 0, bits = 8, compression = 1, photometric = 1;
  uint32_t offsets_at = 0, offsets_count = 0, offsets_type = 4, rows_per_strip = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t e = ifd + 2 + 12 * static_cast<size_t>(i);
    const uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
    const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
    switch (tag) {
      case 256:
        width = value;
        break;
      case 257:
        height = value;
        break;
      case 258:
        bits = value;
        break;
      case 259:
        compression = value;
        break;
      case 262:
        photometric = value;
        break;
      case 273:
        offsets_count = count;
        offsets_type = type;
        offsets_at = count == 1 ? static_cast<uint32_t>(e + 8) : u32(e + 8);
        break;
      case 278:
        rows_per_strip = value;
        break;
      default:
        break;
    }
  }
  if (width == 0 || height == 0 || bits != 8 || compression != 1 || offsets_count == 0) {
    return false;
  }
  picture->width = static_cast<int>(width);
  picture->height = static_cast<int>(height);
  picture->pixels.clear();
  const size_t total = static_cast<size_t>(width) * height;
  for (uint32_t s = 0; s < offsets_count && picture->pixels.size() < total; ++s) {
    const size_t offset = offsets_type == 3 ? u16(offsets_at + 2 * s) : u32(offsets_at + 4 * s);
    const size_t strip_rows = rows_per_strip == 0 ? height : rows_per_strip;
    const size_t n = std::min(total - picture->pixels.size(), strip_rows * width);
    if (offset + n > data.size()) return false;
    picture->pixels.insert(picture->pixels.end(), data.begin() + offset, data.begin() + offset + n);
  }
  if (picture->pixels.size() != total) return false;
  if (photometric == 0) {
    for (uint8_t& p : picture->pixels) p = static_cast<uint8_t>(255 - p);
  }
  return true;
}

inline std::string FvcPath(const char* shared_data, const FvcSet& set, int finger, int take) {
  return std::string(shared_data) + "/fvc2002/" + set.name + "/" + std::to_string(finger) + "_" +
         std::to_string(take) + ".tif";
}

}  // namespace dactyra::testing
