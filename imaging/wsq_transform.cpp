#include "imaging/wsq_transform.h"

#include <algorithm>
#include <cstddef>

namespace dactyra::wsq {

namespace {

// The tree of splits: every split turns a region into its four quarters (low-low, high
// across, high down, high-high). Regions are numbered in the order they are made, the
// picture being region 0; the subbands are the leaves, in the order the numbering of WSQ
// subbands runs: the lowest frequencies first, then outwards.
struct SplitTree {
  std::vector<int> splits;  // regions in the order the forward transform splits them
  std::array<int, kSubbands> subband_region{};
  int regions = 1;
};

SplitTree BuildTree() {
  SplitTree tree;
  auto split = [&tree](int region) {
    tree.splits.push_back(region);
    const int first = tree.regions;
    tree.regions += 4;
    return first;
  };
  int next_subband = 0;
  auto leaves = [&tree, &next_subband](int first, int count) {
    for (int i = 0; i < count; ++i) tree.subband_region[next_subband++] = first + i;
  };
  const int level1 = split(0);
  const int low1 = level1;
  const int level2 = split(low1);
  // The low-low quarter of the low-low quarter: four levels deep, its lowest corner five.
  const int a = split(level2);
  const int a0 = split(a);
  leaves(split(a0), 4);                                 // subbands 0-3
  leaves(a0 + 1, 3);                                    // 4-6
  for (int i = 1; i < 4; ++i) leaves(split(a + i), 4);  // 7-18
  // The two mixed quarters of the low-low quarter, four levels deep; its high-high quarter
  // stays whole.
  for (int q = 1; q <= 2; ++q) {
    const int b = split(level2 + q);
    for (int i = 0; i < 4; ++i) leaves(split(b + i), 4);  // 19-34, 35-50
  }
  leaves(level2 + 3, 1);  // 51
  // The three high quarters of the picture, split once: 52-55, 56-59 and the uncoded 60-63.
  for (int q = 1; q < 4; ++q) leaves(split(level1 + q), 4);
  return tree;
}

const SplitTree& Tree() {
  static const SplitTree tree = BuildTree();
  return tree;
}

// The regions of the tree for this picture size.
std::vector<Region> TreeRegions(int32_t width, int32_t height) {
  const SplitTree& tree = Tree();
  std::vector<Region> regions(static_cast<size_t>(tree.regions));
  regions[0] = {0, 0, width, height};
  int next = 1;
  for (int parent : tree.splits) {
    const Region r = regions[static_cast<size_t>(parent)];
    const int32_t low_w = (r.width + 1) / 2;
    const int32_t low_h = (r.height + 1) / 2;
    regions[static_cast<size_t>(next++)] = {r.x, r.y, low_w, low_h};
    regions[static_cast<size_t>(next++)] = {r.x + low_w, r.y, r.width - low_w, low_h};
    regions[static_cast<size_t>(next++)] = {r.x, r.y + low_h, low_w, r.height - low_h};
    regions[static_cast<size_t>(next++)] = {r.x + low_w, r.y + low_h, r.width - low_w,
                                            r.height - low_h};
  }
  return regions;
}

// Index i reflected into 0..n-1 about the first and last samples (n >= 2).
int32_t Mirror(int32_t i, int32_t n) {
  const int32_t period = 2 * (n - 1);
  i %= period;
  if (i < 0) i += period;
  return i < n ? i : period - i;
}

// One line of n samples with pad reflected samples on either side.
class ExtendedLine {
 public:
  void Fill(const float* line, ptrdiff_t stride, int32_t n, int32_t pad) {
    pad_ = pad;
    values_.resize(static_cast<size_t>(n + 2 * pad));
    for (int32_t i = -pad; i < n + pad; ++i) {
      values_[static_cast<size_t>(i + pad)] = line[Mirror(i, n) * stride];
    }
  }
  double operator[](int32_t i) const { return values_[static_cast<size_t>(i + pad_)]; }
  std::vector<double>& Values() { return values_; }
  void SetPad(int32_t pad) { pad_ = pad; }

 private:
  std::vector<double> values_;
  int32_t pad_ = 0;
};

struct LineBuffers {
  ExtendedLine input;
  ExtendedLine low;
  ExtendedLine high;
  std::vector<float> output;
};

int32_t Pad(const FilterBank& filters) {
  return static_cast<int32_t>(std::max(filters.low.size(), filters.high.size()));
}

// A filter centred on each even (low) or odd (high) sample: the low half first, then the
// high half, written back over the line.
void AnalyzeLine(float* line, ptrdiff_t stride, int32_t n, const FilterBank& filters,
                 LineBuffers& buffers) {
  if (n < 2) return;  // one sample is its own low half
  buffers.input.Fill(line, stride, n, Pad(filters));
  const ExtendedLine& x = buffers.input;
  const int32_t low_n = (n + 1) / 2;
  const int32_t taps_low = static_cast<int32_t>(filters.low.size());
  const int32_t taps_high = static_cast<int32_t>(filters.high.size());
  for (int32_t k = 0; k < low_n; ++k) {
    const int32_t c = 2 * k;
    double sum = filters.low[0] * x[c];
    for (int32_t t = 1; t < taps_low; ++t)
      sum += filters.low[static_cast<size_t>(t)] * (x[c - t] + x[c + t]);
    line[k * stride] = static_cast<float>(sum);
  }
  for (int32_t k = 0; k < n / 2; ++k) {
    const int32_t c = 2 * k + 1;
    double sum = filters.high[0] * x[c];
    for (int32_t t = 1; t < taps_high; ++t)
      sum += filters.high[static_cast<size_t>(t)] * (x[c - t] + x[c + t]);
    line[(low_n + k) * stride] = static_cast<float>(sum);
  }
}

// The inverse of AnalyzeLine: the halves are spread back onto the even and odd samples
// (zeros between), extended as the line was, and filtered by the synthesis pair, which for
// this normalization is the analysis pair with alternating signs, crossed over.
void SynthesizeLine(float* line, ptrdiff_t stride, int32_t n, const FilterBank& filters,
                    LineBuffers& buffers) {
  if (n < 2) return;
  const int32_t pad = Pad(filters);
  const int32_t low_n = (n + 1) / 2;
  buffers.output.assign(static_cast<size_t>(n), 0.0f);
  std::vector<float>& spread = buffers.output;
  for (int32_t k = 0; k < low_n; ++k) spread[static_cast<size_t>(2 * k)] = line[k * stride];
  buffers.low.Fill(spread.data(), 1, n, pad);
  std::fill(spread.begin(), spread.end(), 0.0f);
  for (int32_t k = 0; k < n / 2; ++k) {
    spread[static_cast<size_t>(2 * k + 1)] = line[(low_n + k) * stride];
  }
  buffers.high.Fill(spread.data(), 1, n, pad);
  const ExtendedLine& u = buffers.low;
  const ExtendedLine& v = buffers.high;
  const int32_t taps_low = static_cast<int32_t>(filters.low.size());
  const int32_t taps_high = static_cast<int32_t>(filters.high.size());
  for (int32_t m = 0; m < n; ++m) {
    double sum = filters.high[0] * u[m] + filters.low[0] * v[m];
    for (int32_t t = 1; t < taps_high; ++t) {
      const double sign = (t & 1) != 0 ? -1.0 : 1.0;
      sum += sign * filters.high[static_cast<size_t>(t)] * (u[m - t] + u[m + t]);
    }
    for (int32_t t = 1; t < taps_low; ++t) {
      const double sign = (t & 1) != 0 ? -1.0 : 1.0;
      sum += sign * filters.low[static_cast<size_t>(t)] * (v[m - t] + v[m + t]);
    }
    line[m * stride] = static_cast<float>(sum);
  }
}

void AnalyzeRegion(float* samples, int32_t width, const Region& r, const FilterBank& filters,
                   LineBuffers& buffers) {
  float* origin = samples + static_cast<ptrdiff_t>(r.y) * width + r.x;
  for (int32_t y = 0; y < r.height; ++y) {
    AnalyzeLine(origin + static_cast<ptrdiff_t>(y) * width, 1, r.width, filters, buffers);
  }
  for (int32_t x = 0; x < r.width; ++x) {
    AnalyzeLine(origin + x, width, r.height, filters, buffers);
  }
}

void SynthesizeRegion(float* samples, int32_t width, const Region& r, const FilterBank& filters,
                      LineBuffers& buffers) {
  float* origin = samples + static_cast<ptrdiff_t>(r.y) * width + r.x;
  for (int32_t x = 0; x < r.width; ++x) {
    SynthesizeLine(origin + x, width, r.height, filters, buffers);
  }
  for (int32_t y = 0; y < r.height; ++y) {
    SynthesizeLine(origin + static_cast<ptrdiff_t>(y) * width, 1, r.width, filters, buffers);
  }
}

}  // namespace

std::array<Region, kSubbands> SubbandLayout(int32_t width, int32_t height) {
  const std::vector<Region> regions = TreeRegions(width, height);
  std::array<Region, kSubbands> layout{};
  for (int k = 0; k < kSubbands; ++k) {
    layout[static_cast<size_t>(k)] = regions[static_cast<size_t>(Tree().subband_region[k])];
  }
  return layout;
}

FilterBank StandardFilters() {
  return {{0.852698679009, 0.377402855613, -0.110624404418, -0.023849465020, 0.037828455507},
          {0.788485616406, -0.418092273222, -0.040689417609, 0.064538882629}};
}

void ForwardTransform(float* samples, int32_t width, int32_t height, const FilterBank& filters) {
  const std::vector<Region> regions = TreeRegions(width, height);
  LineBuffers buffers;
  for (int parent : Tree().splits) {
    AnalyzeRegion(samples, width, regions[static_cast<size_t>(parent)], filters, buffers);
  }
}

void InverseTransform(float* samples, int32_t width, int32_t height, const FilterBank& filters) {
  const std::vector<Region> regions = TreeRegions(width, height);
  LineBuffers buffers;
  const std::vector<int>& splits = Tree().splits;
  for (auto it = splits.rbegin(); it != splits.rend(); ++it) {
    SynthesizeRegion(samples, width, regions[static_cast<size_t>(*it)], filters, buffers);
  }
}

}  // namespace dactyra::wsq
