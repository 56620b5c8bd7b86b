// Stage 12: smoothing along the ridges. Each pixel becomes a weighted mean of five samples on
// a short line along its ridge orientation, which closes pores and small breaks without
// merging neighbouring ridges.
#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/vector_switch.h"
#include "extract/directional_kernels.h"
#include "extract/orientation_image.h"
#include "extract/oriented_smoothing.h"

namespace dactyra {

namespace {

int ClippedKernel(const Image& src, int x, int y, const DirectionalKernel& k) {
  int sum = k.w0 * src.at(x, y), weight = k.w0;
  for (int i = 0; i < k.count; ++i) {
    const DirectionalTap& t = k.taps[i];
    if (src.Contains(x + t.dx, y + t.dy)) {
      sum += t.w * src.at(x + t.dx, y + t.dy);
      weight += t.w;
    }
    if (src.Contains(x - t.dx, y - t.dy)) {
      sum += t.w * src.at(x - t.dx, y - t.dy);
      weight += t.w;
    }
  }
  return sum / weight;
}

int Mean3x3(const Image& src, int x, int y) {
  int sum = 0, count = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (src.Contains(x + dx, y + dy)) {
        sum += src.at(x + dx, y + dy);
        ++count;
      }
    }
  }
  return sum / count;
}

// The interior kernels of one image width: every kernel padded to six taps (weight 0 at
// offset 0 adds nothing) with the taps' pointer offsets precomputed.
struct RowKernel {
  int32_t w0;
  int32_t w[6];
  ptrdiff_t offset[6];
};

// The smoothed value of pixel (x, y) of src with orientation o (bit 7 cleared); inner: all
// of its 7 x 7 neighbourhood lies inside the image.
inline uint8_t SmoothPixel(const Image& src, int x, int y, int o, bool inner,
                           const RowKernel* kernels) {
  if (o >= kHalfTurn) {
    if (!inner) return static_cast<uint8_t>(Mean3x3(src, x, y));
    const uint8_t* up = src.row(y - 1) + x;
    const uint8_t* mid = src.row(y) + x;
    const uint8_t* down = src.row(y + 1) + x;
    const int sum =
        up[-1] + up[0] + up[1] + mid[-1] + mid[0] + mid[1] + down[-1] + down[0] + down[1];
    return static_cast<uint8_t>(sum / 9);
  }
  if (!inner) return static_cast<uint8_t>(ClippedKernel(src, x, y, kDirectionalKernels[o]));
  const RowKernel& k = kernels[o];
  const uint8_t* centre = src.row(y) + x;
  int sum = k.w0 * *centre;
  for (int i = 0; i < 6; ++i) {
    sum += k.w[i] * (centre[k.offset[i]] + centre[-k.offset[i]]);
  }
  return static_cast<uint8_t>(sum / kDirectionalKernelTotal);
}

#if defined(__SSE2__)

// Every kernel as a 5 x 5 weight matrix (index 120: the 3 x 3 mean of the background), each
// matrix row of five weights placed at lane offsets 0..3 of eight 16-bit lanes, so that four
// neighbouring pixels share one 8-byte load per image row.
constexpr int kMeanKernel = kHalfTurn;
struct ShiftedKernels {
  alignas(16) int16_t weights[kMeanKernel + 1][4][5][8] = {};
  float divisors[kMeanKernel + 1] = {};
  ShiftedKernels() {
    int32_t matrix[5][5];
    for (int o = 0; o <= kMeanKernel; ++o) {
      for (auto& row : matrix) {
        for (int32_t& cell : row) cell = 0;
      }
      if (o == kMeanKernel) {
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) matrix[2 + dy][2 + dx] = 1;
        }
        divisors[o] = 9.0f;
      } else {
        const DirectionalKernel& k = kDirectionalKernels[o];
        matrix[2][2] = k.w0;
        for (int i = 0; i < k.count; ++i) {
          const DirectionalTap& t = k.taps[i];
          matrix[2 + t.dy][2 + t.dx] += t.w;
          matrix[2 - t.dy][2 - t.dx] += t.w;
        }
        divisors[o] = static_cast<float>(kDirectionalKernelTotal);
      }
      for (int shift = 0; shift < 4; ++shift) {
        for (int row = 0; row < 5; ++row) {
          for (int col = 0; col < 5; ++col) {
            weights[o][shift][row][shift + col] = static_cast<int16_t>(matrix[row][col]);
          }
        }
      }
    }
  }
};

// Weighted sums of four pixels whose 5 x 5 neighbourhoods start at column x - 2 of the five
// rows, each with its own kernel, divided by the kernels' totals: a sum is at most
// 255 * 25755 < 2^24 and the divisors at most 65536, so the single-precision quotient
// truncates to the integer quotient.
inline void SmoothFour(const uint8_t* const rows[5], int x, const int kernel[4],
                       const ShiftedKernels& table, uint8_t* dst) {
  const __m128i zero = _mm_setzero_si128();
  __m128i pixels[5];
  for (int row = 0; row < 5; ++row) {
    pixels[row] = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[row] + x - 2)), zero);
  }
  __m128i sums[4];
  for (int shift = 0; shift < 4; ++shift) {
    const int16_t(*w)[8] = table.weights[kernel[shift]][shift];
    __m128i sum = _mm_madd_epi16(pixels[0], _mm_load_si128(reinterpret_cast<const __m128i*>(w[0])));
    for (int row = 1; row < 5; ++row) {
      sum = _mm_add_epi32(
          sum,
          _mm_madd_epi16(pixels[row], _mm_load_si128(reinterpret_cast<const __m128i*>(w[row]))));
    }
    sums[shift] = sum;
  }
  // Horizontal sums of the four, as the four lanes of one vector.
  const __m128i s01 =
      _mm_add_epi32(_mm_unpacklo_epi32(sums[0], sums[1]), _mm_unpackhi_epi32(sums[0], sums[1]));
  const __m128i s23 =
      _mm_add_epi32(_mm_unpacklo_epi32(sums[2], sums[3]), _mm_unpackhi_epi32(sums[2], sums[3]));
  const __m128i totals = _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
  const __m128 divisors = _mm_setr_ps(table.divisors[kernel[0]], table.divisors[kernel[1]],
                                      table.divisors[kernel[2]], table.divisors[kernel[3]]);
  const __m128i quotients = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(totals), divisors));
  const __m128i words = _mm_packs_epi32(quotients, quotients);
  const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(dst + x, &bytes, 4);
}

// SmoothFour for four pixels of which some kernels reach outside the image: rows and mask
// hold the image padded with zeros and, per row, 1 inside and 0 outside, so that the masked
// weights are those of the taps inside (the clipped kernel's or the clipped mean's divisor).
// The sums stay below 2^24 and the divisors at or below the whole kernel's, as above; lanes
// of pixels beyond the row are computed with a divisor of at least 1 and not used.
inline int32_t SmoothFourClipped(const uint8_t* const rows[5], const uint8_t* const mask[5], int x,
                                 const int kernel[4], const ShiftedKernels& table) {
  const __m128i zero = _mm_setzero_si128();
  __m128i pixels[5], inside[5];
  for (int row = 0; row < 5; ++row) {
    pixels[row] = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[row] + x - 2)), zero);
    inside[row] = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask[row] + x - 2)), zero);
  }
  __m128i sums[4], weights[4];
  for (int shift = 0; shift < 4; ++shift) {
    const int16_t(*w)[8] = table.weights[kernel[shift]][shift];
    __m128i sum = zero, weight = zero;
    for (int row = 0; row < 5; ++row) {
      const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(w[row]));
      sum = _mm_add_epi32(sum, _mm_madd_epi16(pixels[row], k));
      weight = _mm_add_epi32(weight, _mm_madd_epi16(inside[row], k));
    }
    sums[shift] = sum;
    weights[shift] = weight;
  }
  auto horizontal = [](const __m128i v[4]) {
    const __m128i s01 =
        _mm_add_epi32(_mm_unpacklo_epi32(v[0], v[1]), _mm_unpackhi_epi32(v[0], v[1]));
    const __m128i s23 =
        _mm_add_epi32(_mm_unpacklo_epi32(v[2], v[3]), _mm_unpackhi_epi32(v[2], v[3]));
    return _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
  };
  const __m128i totals = horizontal(sums);
  const __m128i one = _mm_set1_epi32(1);
  __m128i divisors = horizontal(weights);
  divisors = _mm_or_si128(divisors, _mm_and_si128(_mm_cmpeq_epi32(divisors, zero), one));
  const __m128i quotients =
      _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(totals), _mm_cvtepi32_ps(divisors)));
  const __m128i words = _mm_packs_epi32(quotients, quotients);
  return _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
}

// The whole image with the vector kernels: the pixels whose 5 x 5 neighbourhood lies inside
// with SmoothFour, the others (two rows and columns along each side) with SmoothFourClipped
// on a padded copy, instead of the per-pixel clipped kernels.
void SmoothAlongOrientationSse2(const Image& s, Image& p) {
  static const ShiftedKernels shifted;
  const int w = p.width(), h = p.height();
  if (w <= 0 || h <= 0) return;
  // Two columns of zeros before each row and at least six after it: a group of four starting
  // at x reads columns x - 2 .. x + 5.
  constexpr int kLeft = 2, kRight = 8;
  const size_t stride = static_cast<size_t>(w) + kLeft + kRight;
  std::vector<uint8_t> padded(stride * (static_cast<size_t>(h) + 4), 0);
  for (int y = 0; y < h; ++y) std::memcpy(&padded[(y + 2) * stride + kLeft], p.row(y), w);
  std::vector<uint8_t> inside_row(stride, 0), outside_row(stride, 0);
  std::memset(&inside_row[kLeft], 1, w);
  for (int y = 0; y < h; ++y) {
    const uint8_t* orientations = s.row(y);
    uint8_t* dst = p.row(y);
    const uint8_t* rows[5];
    const uint8_t* mask[5];
    for (int row = 0; row < 5; ++row) {
      const int source = y - 2 + row;
      rows[row] = &padded[(source + 2) * stride + kLeft];
      mask[row] = (source >= 0 && source < h ? inside_row.data() : outside_row.data()) + kLeft;
    }
    const bool inner_row = y >= 2 && y < h - 2;
    for (int x = 0; x < w; x += 4) {
      int kernel[4];
      for (int i = 0; i < 4; ++i) {
        const int o = x + i < w ? OrientationOf(orientations[x + i]) : kMeanKernel;
        kernel[i] = o < kHalfTurn ? o : kMeanKernel;
      }
      if (inner_row && x >= 2 && x + 4 <= w - 2) {
        SmoothFour(rows, x, kernel, shifted, dst);
      } else {
        const int32_t bytes = SmoothFourClipped(rows, mask, x, kernel, shifted);
        std::memcpy(dst + x, &bytes, static_cast<size_t>(std::min(4, w - x)));
      }
    }
  }
}

#endif

}  // namespace

void SmoothAlongOrientation(const Image& s, Image& p) {
#if defined(__SSE2__)
  if (VectorInstructionsOn()) {
    SmoothAlongOrientationSse2(s, p);
    return;
  }
#endif
  const int w = p.width(), h = p.height();
  const Image src = p;
  RowKernel kernels[120];
  for (int o = 0; o < 120; ++o) {
    const DirectionalKernel& k = kDirectionalKernels[o];
    RowKernel& r = kernels[o];
    r.w0 = k.w0;
    for (int i = 0; i < 6; ++i) {
      const bool used = i < k.count;
      r.w[i] = used ? k.taps[i].w : 0;
      r.offset[i] = used ? static_cast<ptrdiff_t>(k.taps[i].dy) * w + k.taps[i].dx : 0;
    }
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* orientations = s.row(y);
    uint8_t* dst = p.row(y);
    const bool inner_row = y >= 3 && y < h - 3;
    for (int x = 0; x < w; ++x) {
      const bool inner = inner_row && x >= 3 && x < w - 3;
      dst[x] = SmoothPixel(src, x, y, OrientationOf(orientations[x]), inner, kernels);
    }
  }
}

}  // namespace dactyra
