// Ridge orientations of whole rows of window means: the portable loop over RidgeOrientation,
// and an SSE2 version that gives the same bytes.
#include "orientation_rule.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "../match/vector_switch.h"

namespace dactyra {

namespace {

#if defined(__SSE2__)

// The four sign cases of RidgeOrientation, in the order of the final table's blocks.
enum OrientationCase { kRisingPositive, kRisingOther, kFallingNegative, kFallingOther };

// RidgeOrientation's result for every sign case and arctangent index: entry
// case * 2500 + t + 50 * a, where t and a are the scaled terms (0..49).
struct OrientationTable {
  uint8_t entries[4 * 2500];
  OrientationTable() {
    for (int index = 0; index < 2500; ++index) {
      const int b = kOrientationArctan50[index];
      const int turned[4] = {60 - b, 60 + b, 120 - b, b};
      for (int c = 0; c < 4; ++c) {
        const int o = turned[c];
        entries[c * 2500 + index] = static_cast<uint8_t>(o >= 60 ? o - 60 : o + 60);
      }
    }
  }
};

__m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

__m128i Times49(__m128i v) {
  return _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(v, 5), _mm_slli_epi32(v, 4)), v);
}

__m128i Times50(__m128i v) {
  return _mm_add_epi32(Times49(v), v);
}

// Quotients of four non-negative numerators below 2^31 by positive divisors below 2^31 whose
// quotient is below 64: the correctly rounded double quotient lies below the next integer
// by more than its rounding error, so its truncation is exact.
__m128i SmallQuotients(__m128i numerators, __m128i divisors) {
  const __m128d low = _mm_div_pd(_mm_cvtepi32_pd(numerators), _mm_cvtepi32_pd(divisors));
  const __m128d high = _mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(numerators, 0xEE)),
                                  _mm_cvtepi32_pd(_mm_shuffle_epi32(divisors, 0xEE)));
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
}

// Table indices of four pixels, following RidgeOrientation step by step.
__m128i OrientationIndices(__m128i xx, __m128i yy, __m128i xy) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i diff = _mm_sub_epi32(xx, yy);
  const __m128i diff_sign = _mm_srai_epi32(diff, 31);
  const __m128i t = _mm_sub_epi32(_mm_xor_si128(diff, diff_sign), diff_sign);
  const __m128i xy_sign = _mm_srai_epi32(xy, 31);
  const __m128i a = _mm_slli_epi32(_mm_sub_epi32(_mm_xor_si128(xy, xy_sign), xy_sign), 1);
  const __m128i t_below_a = _mm_cmpgt_epi32(a, t);
  const __m128i larger = Select(t_below_a, a, t);
  const __m128i smaller = Select(t_below_a, t, a);
  const __m128i scaling = _mm_cmpgt_epi32(larger, _mm_set1_epi32(49));
  const __m128i divisor = Select(scaling, larger, _mm_set1_epi32(1));
  const __m128i scaled =
      SmallQuotients(_mm_add_epi32(Times49(smaller), _mm_srai_epi32(larger, 1)), divisor);
  const __m128i forty_nine = _mm_set1_epi32(49);
  const __m128i t_scaled = Select(scaling, Select(t_below_a, scaled, forty_nine), t);
  const __m128i a_scaled = Select(scaling, Select(t_below_a, forty_nine, scaled), a);
  // Cases: syy >= sxx with sxy > 0 or not; syy < sxx with sxy < 0 or not.
  const __m128i falling = _mm_cmpgt_epi32(xx, yy);
  const __m128i rising_case =
      Select(_mm_cmpgt_epi32(xy, zero), _mm_set1_epi32(kRisingPositive * 2500),
             _mm_set1_epi32(kRisingOther * 2500));
  const __m128i falling_case =
      Select(_mm_cmplt_epi32(xy, zero), _mm_set1_epi32(kFallingNegative * 2500),
             _mm_set1_epi32(kFallingOther * 2500));
  const __m128i base = Select(falling, falling_case, rising_case);
  return _mm_add_epi32(base, _mm_add_epi32(t_scaled, Times50(a_scaled)));
}

void RidgeOrientationRowSse2(const MomentRow& means, int width, uint8_t* out) {
  static const OrientationTable table;
  alignas(16) int32_t indices[4];
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i xx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(means.xx + x));
    const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(means.yy + x));
    const __m128i xy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(means.xy + x));
    _mm_store_si128(reinterpret_cast<__m128i*>(indices), OrientationIndices(xx, yy, xy));
    out[x] = table.entries[indices[0]];
    out[x + 1] = table.entries[indices[1]];
    out[x + 2] = table.entries[indices[2]];
    out[x + 3] = table.entries[indices[3]];
  }
  for (; x < width; ++x) {
    out[x] = static_cast<uint8_t>(RidgeOrientation(means.xx[x], means.yy[x], means.xy[x]));
  }
}

#endif

}  // namespace

void RidgeOrientationRow(const MomentRow& means, int width, uint8_t* out) {
#if defined(__SSE2__)
  if (VectorInstructionsOn()) {
    RidgeOrientationRowSse2(means, width, out);
    return;
  }
#endif
  for (int x = 0; x < width; ++x) {
    out[x] = static_cast<uint8_t>(RidgeOrientation(means.xx[x], means.yy[x], means.xy[x]));
  }
}

}  // namespace dactyra
