// Stage 2 and the means of the binarization: box means over clipped windows.
#include "extract/local_mean.h"
#include "extract/window_sums.h"

namespace dactyra {

namespace {

// Window areas up to this many pixels divide exactly in single precision: the sums
// (at most 255 per pixel) are below 2^24, and a quotient n / d <= 255 lies at least 1 / d
// below the next integer, more than half a float step there (2^-17), so the correctly
// rounded quotient truncates to the integer quotient.
constexpr int kMaxFloatArea = 65536;

// The means at every step-th pixel of every step-th row, from (0, 0) on, to out(x / step,
// y / step).
void SampledBoxMean(const Image& in, int radius, int step, Image& out) {
  const int w = in.width(), h = in.height();
  out.Allocate((w + step - 1) / step, (h + step - 1) / step);
  // Columns inside the window per column: as floats, whose products with the rows inside are
  // the exact window areas, or as integers with integer dividers per area for huge windows.
  const int widest = WindowColumns(w / 2, w, radius);
  const int tallest = WindowColumns(h / 2, h, radius);
  const bool float_division = static_cast<int64_t>(widest) * tallest <= kMaxFloatArea;
  std::vector<float> column_counts(float_division ? w : 0);
  std::vector<int> counts(float_division ? 0 : w);
  for (int x = 0; x < w; ++x) {
    const int columns = WindowColumns(x, w, radius);
    if (float_division) {
      column_counts[x] = static_cast<float>(columns);
    } else {
      counts[x] = columns;
    }
  }
  std::vector<Divider> dividers(float_division ? 0 : widest + 1);
  int divisor_rows = 0;
  SlidingByteWindowSums(
      w, h, radius, [&](int y) { return in.row(y); },
      [&](int y, const int32_t* sums, int rows) {
        uint8_t* dst = out.row(y / step);
        if (float_division) {
          const float rows_inside = static_cast<float>(rows);
          if (step == 1) {  // the loop the compiler vectorizes
            for (int x = 0; x < w; ++x) {
              const float area = rows_inside * column_counts[x];
              dst[x] =
                  static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(sums[x]) / area));
            }
          } else {
            for (int x = 0; x < w; x += step) {
              const float area = rows_inside * column_counts[x];
              dst[x / step] =
                  static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(sums[x]) / area));
            }
          }
          return;
        }
        if (rows != divisor_rows) {
          divisor_rows = rows;
          for (int c = 1; c <= widest; ++c) {
            const uint32_t area = static_cast<uint32_t>(rows * c);
            dividers[c] = Divider(area, 255ull * area);
          }
        }
        for (int x = 0; x < w; x += step) {
          dst[x / step] = static_cast<uint8_t>(dividers[counts[x]](static_cast<uint32_t>(sums[x])));
        }
      },
      step);
}

}  // namespace

void BoxMean(const Image& in, int radius, Image& out) {
  SampledBoxMean(in, radius, 1, out);
}

void BoxMeanOfEvenPixels(const Image& in, int radius, Image& out) {
  SampledBoxMean(in, radius, 2, out);
}

}  // namespace dactyra
