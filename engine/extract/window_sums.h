// Sums over sliding (2r + 1)^2 windows clipped to the image, computed with running column
// sums and a sliding row sum so that the cost does not depend on the radius.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/vector_switch.h"

namespace dactyra {

namespace window_sums {

// Running sums over [x, end): run += columns[x + r] (kEnter) - columns[x - r - 1] (kLeave),
// then sums[x] = run; returns the run after the span.
template <bool kEnter, bool kLeave, typename T>
T SpanPortable(const T* columns, int x, int end, int r, T run, T* sums) {
  for (; x < end; ++x) {
    if (kEnter) run += columns[x + r];
    if (kLeave) run -= columns[x - r - 1];
    sums[x] = run;
  }
  return run;
}

#if defined(__SSE2__)
// The same four at a time: the changes' prefix sums within a vector by two shifted
// additions, plus the run so far. Wrapping 32-bit arithmetic gives the same sums.
template <bool kEnter, bool kLeave>
int32_t SpanSse2(const int32_t* columns, int x, int end, int r, int32_t run, int32_t* sums) {
  __m128i carry = _mm_set1_epi32(run);
  for (; x + 4 <= end; x += 4) {
    __m128i d = _mm_setzero_si128();
    if (kEnter) d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + x + r));
    if (kLeave) {
      d = _mm_sub_epi32(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + x - r - 1)));
    }
    d = _mm_add_epi32(d, _mm_slli_si128(d, 4));
    d = _mm_add_epi32(d, _mm_slli_si128(d, 8));
    d = _mm_add_epi32(d, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x), d);
    carry = _mm_shuffle_epi32(d, _MM_SHUFFLE(3, 3, 3, 3));
  }
  return SpanPortable<kEnter, kLeave>(columns, x, end, r, _mm_cvtsi128_si32(carry), sums);
}
#endif

template <bool kEnter, bool kLeave, typename T>
T Span(const T* columns, int x, int end, int r, T run, T* sums) {
#if defined(__SSE2__)
  if constexpr (std::is_same_v<T, int32_t>) {
    if (VectorInstructionsOn()) return SpanSse2<kEnter, kLeave>(columns, x, end, r, run, sums);
  }
#endif
  return SpanPortable<kEnter, kLeave>(columns, x, end, r, run, sums);
}

}  // namespace window_sums

// Sums of width values over the windows [x - r, x + r] clipped to the row, with a running
// sum in four spans: the window's right edge entering only, entering and leaving, neither
// (a window wider than the row), and leaving only. 0 <= r.
template <typename T>
void RowWindowSums(const T* columns, int width, int r, T* sums) {
  T run = T();
  for (int x = 0; x < r && x < width; ++x) run += columns[x];
  const int enter_end = std::max(0, std::min(r + 1, width - r));
  const int middle_end = std::max(enter_end, width - r);
  const int still_end = std::max(middle_end, std::min(width, r + 1));
  run = window_sums::Span<true, false>(columns, 0, enter_end, r, run, sums);
  run = window_sums::Span<true, true>(columns, enter_end, middle_end, r, run, sums);
  run = window_sums::Span<false, false>(columns, middle_end, still_end, r, run, sums);
  window_sums::Span<false, true>(columns, still_end, width, r, run, sums);
}

namespace window_sums {

// The sliding window's loop: update(entering, leaving, columns) adds source row `entering` to
// the column sums and subtracts row `leaving` (either -1 when there is none); emit as in
// SlidingWindowSums.
template <typename T, typename Update, typename Emit>
void Slide(int width, int height, int radius, Update update, Emit emit, int row_step) {
  if (width <= 0 || height <= 0) return;
  const int r = std::clamp(radius, 0, std::max(width, height));
  std::vector<T> columns(width, T()), sums(width);
  for (int y = 0; y < r && y < height; ++y) update(y, -1, columns.data());
  for (int y = 0; y < height; ++y) {
    update(y + r < height ? y + r : -1, y - r - 1 >= 0 ? y - r - 1 : -1, columns.data());
    if (y % row_step != 0) continue;
    RowWindowSums(columns.data(), width, r, sums.data());
    const int rows = std::min(height - 1, y + r) - std::max(0, y - r) + 1;
    emit(y, sums.data(), rows);
  }
}

}  // namespace window_sums

// load_row(y, T* values) fills the width values of source row y; emit(y, const T* sums,
// int rows) receives the window sums of output row y and the number of source rows inside
// the window, for every row_step-th row from row 0 on (the column sums are kept for every
// row, the row sums are only made for those). Each source row is loaded twice: when it enters
// and when it leaves the window.
template <typename T, typename LoadRow, typename Emit>
void SlidingWindowSums(int width, int height, int radius, LoadRow load_row, Emit emit,
                       int row_step = 1) {
  std::vector<T> values(std::max(width, 0));
  auto update = [&](int entering, int leaving, T* columns) {
    if (entering >= 0) {
      load_row(entering, values.data());
      for (int x = 0; x < width; ++x) columns[x] += values[x];
    }
    if (leaving >= 0) {
      load_row(leaving, values.data());
      for (int x = 0; x < width; ++x) columns[x] -= values[x];
    }
  };
  window_sums::Slide<T>(width, height, radius, update, emit, row_step);
}

// SlidingWindowSums of byte rows read in place (row(y) gives source row y's width bytes): the
// entering and the leaving row change the column sums in one pass, with no copies.
template <typename Row, typename Emit>
void SlidingByteWindowSums(int width, int height, int radius, Row row, Emit emit,
                           int row_step = 1) {
  auto update = [&](int entering, int leaving, int32_t* columns) {
    if (entering >= 0 && leaving >= 0) {
      const uint8_t* in = row(entering);
      const uint8_t* out = row(leaving);
      for (int x = 0; x < width; ++x) columns[x] += in[x] - out[x];
    } else if (entering >= 0) {
      const uint8_t* in = row(entering);
      for (int x = 0; x < width; ++x) columns[x] += in[x];
    } else if (leaving >= 0) {
      const uint8_t* out = row(leaving);
      for (int x = 0; x < width; ++x) columns[x] -= out[x];
    }
  };
  window_sums::Slide<int32_t>(width, height, radius, update, emit, row_step);
}

// Exact integer division of non-negative numerators up to a known bound by a fixed divisor,
// by multiplication with a rounded-up reciprocal where that is exact (numerator bound times
// divisor below 2^40), else by plain division.
class Divider {
 public:
  Divider() = default;
  Divider(uint32_t divisor, uint64_t max_numerator) : divisor_(divisor) {
    exact_ = divisor > 0 && max_numerator * divisor < (uint64_t{1} << 40);
    if (exact_) multiplier_ = (uint64_t{1} << 40) / divisor + 1;
  }
  uint32_t operator()(uint64_t numerator) const {
    return exact_ ? static_cast<uint32_t>((numerator * multiplier_) >> 40)
                  : static_cast<uint32_t>(numerator / divisor_);
  }

 private:
  uint64_t multiplier_ = 0;
  uint32_t divisor_ = 1;
  bool exact_ = false;
};

// Number of columns inside the window of column x.
inline int WindowColumns(int x, int width, int radius) {
  const int r = std::clamp(radius, 0, width);
  return std::min(width - 1, x + r) - std::max(0, x - r) + 1;
}

}  // namespace dactyra
