// Ridge orientations of whole rows of window means: the portable loop over RidgeOrientation,
// and an SSE2 version that gives the same bytes.
#include "extract/orientation_rule.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/vector_switch.h"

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

// m / 36 truncated towards zero for four moments below 2^31 in magnitude: |m| / 36 plus a
// bias of 2^-20 in double precision lies within [q, q + 1) for the quotient q (the product's
// error is below 2^-26, the fraction at most 35 / 36), so its truncation is q.
__m128i DivideBy36(__m128i m) {
  const __m128i sign = _mm_srai_epi32(m, 31);
  const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(m, sign), sign);
  const __m128d scale = _mm_set1_pd(1.0 / 36.0), bias = _mm_set1_pd(1.0 / (1 << 20));
  const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(magnitude), scale), bias);
  const __m128d high =
      _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(magnitude, 0xEE)), scale), bias);
  const __m128i q = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
  return _mm_sub_epi32(_mm_xor_si128(q, sign), sign);
}

// Two pixels' c2 = floor(c^2 / 65025) and ratio = floor(energy / c2) (as in Coherence), from
// their c = Cx/4 + Cy/4, g and d.
struct CoherencePair {
  __m128d ratio, c2;
};
CoherencePair CoherenceRatios(__m128d c, __m128d g, __m128d d) {
  // c^2 <= 2^30 and the quotient at most 16256: the same bias argument as DivideBy36.
  const __m128d c2 = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_add_pd(
      _mm_mul_pd(_mm_mul_pd(c, c), _mm_set1_pd(1.0 / 65025.0)), _mm_set1_pd(1.0 / (1 << 20)))));
  const __m128d energy = _mm_add_pd(_mm_mul_pd(g, g), _mm_mul_pd(d, d));
  // Divisors below 2^22 and quotients below 2^31: the correctly rounded quotient truncates
  // exactly. A zero divisor is replaced by 1; its pixel gives 0 anyway.
  const __m128d divisor = _mm_max_pd(c2, _mm_set1_pd(1.0));
  return {_mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_div_pd(energy, divisor))), c2};
}

// The rounded square root (IntSqrtRound) of two ratios up to 65535 as int32 lanes 0 and 1.
__m128i RoundedRoots(__m128d ratio) {
  const __m128d floor_root = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_sqrt_pd(ratio)));
  const __m128d above =
      _mm_cmpgt_pd(_mm_sub_pd(ratio, _mm_mul_pd(floor_root, floor_root)), floor_root);
  const __m128d below_top = _mm_cmplt_pd(floor_root, _mm_set1_pd(255.0));
  const __m128d up = _mm_and_pd(_mm_and_pd(above, below_top), _mm_set1_pd(1.0));
  return _mm_cvttpd_epi32(_mm_add_pd(floor_root, up));
}

void CoherenceRowSse2(const MomentRow& means, int width, int energy_threshold, uint8_t* out) {
  const int64_t threshold64 = static_cast<int64_t>(energy_threshold) * energy_threshold;
  // cx + cy is at most 2 * 65025: larger squared thresholds act alike.
  const __m128i threshold =
      _mm_set1_epi32(static_cast<int32_t>(std::min<int64_t>(threshold64, INT32_MAX)));
  const __m128d limit = _mm_set1_pd(65535.0);
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i cx = DivideBy36(_mm_loadu_si128(reinterpret_cast<const __m128i*>(means.xx + x)));
    const __m128i cy = DivideBy36(_mm_loadu_si128(reinterpret_cast<const __m128i*>(means.yy + x)));
    const __m128i cxy = DivideBy36(_mm_loadu_si128(reinterpret_cast<const __m128i*>(means.xy + x)));
    const __m128i qx = _mm_srai_epi32(cx, 2), qy = _mm_srai_epi32(cy, 2);
    const __m128i c = _mm_add_epi32(qx, qy);
    const __m128i g = _mm_slli_epi32(_mm_srai_epi32(cxy, 2), 1);
    const __m128i d = _mm_sub_epi32(qx, qy);
    const __m128i weak = _mm_cmplt_epi32(_mm_add_epi32(cx, cy), threshold);
    const CoherencePair low =
        CoherenceRatios(_mm_cvtepi32_pd(c), _mm_cvtepi32_pd(g), _mm_cvtepi32_pd(d));
    const CoherencePair high = CoherenceRatios(_mm_cvtepi32_pd(_mm_shuffle_epi32(c, 0xEE)),
                                               _mm_cvtepi32_pd(_mm_shuffle_epi32(g, 0xEE)),
                                               _mm_cvtepi32_pd(_mm_shuffle_epi32(d, 0xEE)));
    const __m128d zero_pd = _mm_setzero_pd();
    // Lanes of the 64-bit masks narrowed to 32 bits: elements 0 and 2 of each.
    const __m128i low_zero =
        _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpeq_pd(low.c2, zero_pd)), 0x08);
    const __m128i high_zero =
        _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpeq_pd(high.c2, zero_pd)), 0x08);
    const __m128i low_big =
        _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(low.ratio, limit)), 0x08);
    const __m128i high_big =
        _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(high.ratio, limit)), 0x08);
    const __m128i zero = _mm_or_si128(weak, _mm_unpacklo_epi64(low_zero, high_zero));
    const __m128i big = _mm_unpacklo_epi64(low_big, high_big);
    const __m128i roots = _mm_unpacklo_epi64(RoundedRoots(_mm_min_pd(low.ratio, limit)),
                                             RoundedRoots(_mm_min_pd(high.ratio, limit)));
    const __m128i values = _mm_andnot_si128(zero, Select(big, _mm_set1_epi32(255), roots));
    const __m128i words = _mm_packs_epi32(values, values);
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out + x, &bytes, 4);
  }
  for (; x < width; ++x) {
    out[x] = static_cast<uint8_t>(
        Coherence(means.xx[x] / 36, means.yy[x] / 36, means.xy[x] / 36, energy_threshold));
  }
}

// floor(n / area) of four numerators 0 <= n < 2^31, for an area below 2^20 whose quotients
// are below 2^22: n times the rounded reciprocal is within 2^-29 of n / area, which lies in
// [q, q + 1 - 1 / area] for the quotient q; with a bias of 2^-20 added the truncation is q.
__m128i QuotientsByArea(__m128i n, __m128d reciprocal) {
  const __m128d bias = _mm_set1_pd(1.0 / (1 << 20));
  const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(n), reciprocal), bias);
  const __m128d high =
      _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(n, 0xEE)), reciprocal), bias);
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
}

#endif

}  // namespace

namespace detail {

int MomentMeansRowVector(const MomentRow& sums, int width, int32_t half, int32_t* xx, int32_t* yy,
                         int32_t* xy) {
#if defined(__SSE2__)
  // Sums of at most area * kMaxGradientProduct in magnitude (nonnegative for xx and yy): with
  // the half area added they stay below 2^31 when this holds, and then the area is below 2^10
  // and the quotients at most kMaxGradientProduct + 1 < 2^22.
  const int64_t area = 2 * static_cast<int64_t>(half) + 1;
  if (!VectorInstructionsOn() || area * kMaxGradientProduct + half > INT32_MAX) return 0;
  const __m128d reciprocal = _mm_set1_pd(1.0 / static_cast<double>(area));
  const __m128i rounding = _mm_set1_epi32(half);
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i sxx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.xx + x));
    const __m128i syy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.yy + x));
    const __m128i sxy =
        _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.xy + x)), rounding);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(xx + x),
                     QuotientsByArea(_mm_add_epi32(sxx, rounding), reciprocal));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(yy + x),
                     QuotientsByArea(_mm_add_epi32(syy, rounding), reciprocal));
    // Rounded like the others, then truncated towards zero: the quotient of the magnitude
    // with the sign put back.
    const __m128i sign = _mm_srai_epi32(sxy, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(sxy, sign), sign);
    const __m128i q = QuotientsByArea(magnitude, reciprocal);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(xy + x),
                     _mm_sub_epi32(_mm_xor_si128(q, sign), sign));
  }
  return x;
#else
  (void)sums, (void)width, (void)half, (void)xx, (void)yy, (void)xy;
  return 0;
#endif
}

}  // namespace detail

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

namespace dactyra {

void CoherenceRow(const MomentRow& means, int width, int energy_threshold, uint8_t* out) {
#if defined(__SSE2__)
  if (VectorInstructionsOn()) {
    CoherenceRowSse2(means, width, energy_threshold, out);
    return;
  }
#endif
  for (int x = 0; x < width; ++x) {
    out[x] = static_cast<uint8_t>(
        Coherence(means.xx[x] / 36, means.yy[x] / 36, means.xy[x] / 36, energy_threshold));
  }
}

}  // namespace dactyra
