// The thinning table and the 8-bit neighbourhood code of a pixel in a binary image (0 = black): one
// bit per black neighbour, N = 1, NE = 2, E = 4, SE = 8, S = 16, SW = 32, W = 64, NW = 128 (the
// first thinning sub-iteration's order); the second sub-iteration's order is this one turned by 180
// degrees.
#pragma once

#include <cstdint>

namespace dactyra {

// up, mid, down: rows y - 1, y, y + 1; x must be an interior column.
inline int NeighbourhoodCode(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int x) {
  return (up[x] == 0 ? 1 : 0) | (up[x + 1] == 0 ? 2 : 0) | (mid[x + 1] == 0 ? 4 : 0) |
         (down[x + 1] == 0 ? 8 : 0) | (down[x] == 0 ? 16 : 0) | (down[x - 1] == 0 ? 32 : 0) |
         (mid[x - 1] == 0 ? 64 : 0) | (up[x - 1] == 0 ? 128 : 0);
}

namespace detail {
constexpr uint8_t kDeletableCodes[] = {7,   14,  15,  28,  30,  31,  56,  60,  62,  63,  67,  88,
                                       97,  99,  112, 120, 124, 126, 131, 135, 143, 159, 191, 193,
                                       195, 208, 216, 224, 225, 227, 240, 248, 252, 254};
struct ThinningTable {
  uint8_t entries[256] = {};
  constexpr ThinningTable() {
    for (uint8_t code : kDeletableCodes) entries[code] = 1;
  }
};
inline constexpr ThinningTable kThinningTable{};
}  // namespace detail

// Whether thinning may delete a black pixel with this neighbourhood code.
inline bool ThinningDeletes(int code) {
  return detail::kThinningTable.entries[code & 0xFF] != 0;
}

// The code in the second sub-iteration's order (S = 1 ... N = 16 ... SE = 128).
inline int RotatedCode(int code) {
  return ((code >> 4) | (code << 4)) & 0xFF;
}

}  // namespace dactyra
