// Stage 17: thinning of the binary ridges to a one-pixel skeleton by two alternating
// sub-iterations that peel the ridge borders from opposite sides.
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/vector_switch.h"
#include "extract/neighbourhood.h"
#include "extract/thinning.h"

namespace dactyra {

namespace {

// The neighbourhood codes of the interior columns 1 .. width - 2 of one row into codes.
void RowCodes(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int width,
              uint8_t* codes) {
  int x = 1;
#if defined(__SSE2__)
  if (VectorInstructionsOn()) {
    // Sixteen pixels at a time: one mask byte per black neighbour, each kept as its bit.
    const __m128i zero = _mm_setzero_si128();
    auto bit = [&](const uint8_t* row, int bit_value) {
      const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
      return _mm_and_si128(_mm_cmpeq_epi8(pixels, zero),
                           _mm_set1_epi8(static_cast<char>(bit_value)));
    };
    for (; x + 16 <= width - 1; x += 16) {
      const __m128i code =
          _mm_or_si128(_mm_or_si128(_mm_or_si128(bit(up + x, 1), bit(up + x + 1, 2)),
                                    _mm_or_si128(bit(mid + x + 1, 4), bit(down + x + 1, 8))),
                       _mm_or_si128(_mm_or_si128(bit(down + x, 16), bit(down + x - 1, 32)),
                                    _mm_or_si128(bit(mid + x - 1, 64), bit(up + x - 1, 128))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + x), code);
    }
  }
#endif
  for (; x < width - 1; ++x) codes[x] = static_cast<uint8_t>(NeighbourhoodCode(up, mid, down, x));
}

// Whether the second sub-iteration may delete a black pixel with this first-order code.
struct RotatedThinningTable {
  uint8_t entries[256] = {};
  RotatedThinningTable() {
    for (int code = 0; code < 256; ++code) entries[code] = ThinningDeletes(RotatedCode(code));
  }
};

// One sub-iteration; returns whether any pixel was deleted. codes: a row of scratch bytes.
bool SubIteration(Image& r, const Image& before, bool rotated, std::vector<uint8_t>& done,
                  std::vector<uint8_t>& codes) {
  static const RotatedThinningTable rotated_table;
  const uint8_t* deletes = rotated ? rotated_table.entries : detail::kThinningTable.entries;
  const int w = r.width(), h = r.height();
  bool deleted = false;
  for (int y = 1; y < h - 1; ++y) {
    if (done[y]) continue;
    const uint8_t* up = before.row(y - 1);
    const uint8_t* mid = before.row(y);
    const uint8_t* down = before.row(y + 1);
    uint8_t* out = r.row(y);
    // The codes of the whole row first, then the deletions, without a branch per pixel.
    RowCodes(up, mid, down, w, codes.data());
    int row_deleted = 0;
    for (int x = 1; x < w - 1; ++x) {
      const int deletion = (mid[x] == 0) & deletes[codes[x]];
      out[x] = deletion ? 255 : out[x];
      row_deleted |= deletion;
    }
    done[y] = row_deleted == 0;
    deleted = deleted || row_deleted != 0;
  }
  return deleted;
}

}  // namespace

void Thin(Image& r, int max_passes, bool first_only) {
  const int h = r.height();
  std::vector<uint8_t> done_first(h, 0), done_second(h, 0), codes(r.width());
  Image before;
  before.Allocate(r.width(), h);
  for (int pass = 0; pass < max_passes; ++pass) {
    std::memcpy(before.data(), r.data(), static_cast<size_t>(r.width()) * h);
    bool deleted = SubIteration(r, before, false, done_first, codes);
    if (!first_only) {
      std::memcpy(before.data(), r.data(), static_cast<size_t>(r.width()) * h);
      deleted = SubIteration(r, before, true, done_second, codes) || deleted;
    }
    if (!deleted) break;
  }
}

}  // namespace dactyra
