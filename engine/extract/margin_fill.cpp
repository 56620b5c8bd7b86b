// Stage 1: bright-margin filling. Some sensors leave a bright frame left and right of the
// print; its sharp edge would dominate the gradients, so the edge pixel is set to a typical
// value of the print next to it and the margin is filled outwards with smoothed copies of the
// neighbouring column.
#include <algorithm>
#include <vector>

#include "extract/margin_fill.h"

namespace dactyra {

namespace {

// The mirrored view of one side: column 0 is the image's outer column on that side.
struct Side {
  Image& image;
  bool right;
  int Column(int x) const { return right ? image.width() - 1 - x : x; }
  uint8_t& At(int y, int x) const { return image.at(Column(x), y); }
};

// Edge columns (in side coordinates) of the leading rows whose bright margin ends in a drop.
std::vector<int> FindEdges(const Side& side, int bright) {
  std::vector<int> edges;
  const int w = side.image.width();
  for (int y = 0; y < side.image.height(); ++y) {
    int best = 0, column = -1;
    for (int x = 0; x <= w - 2 && side.At(y, x) >= bright; ++x) {
      const int drop = side.At(y, x) - side.At(y, x + 1);
      if (drop > best) {
        best = drop;
        column = x;
      }
    }
    if (column < 0) break;
    edges.push_back(column);
  }
  return edges;
}

void FillSide(const Side& side, const ExtractionParams& params) {
  const std::vector<int> edges = FindEdges(side, params.margin_bright);
  const int n = static_cast<int>(edges.size());
  if (n == 0) return;
  const int a = std::max(params.margin_edge_rows, 0);
  const int q = params.margin_edge_rank;
  std::vector<int> values;
  values.reserve(2 * static_cast<size_t>(std::min(a, n)) + 1);
  for (int y = 0; y < n; ++y) {
    values.clear();
    const int r0 = std::max(y - a, 0), r1 = std::min(y + a, n - 1);
    for (int r = r0; r <= r1; ++r) values.push_back(side.At(r, edges[r] + 1));
    std::sort(values.begin(), values.end(), [](int l, int r) { return l > r; });
    int index = (q * (static_cast<int>(values.size()) - 1) + 50) / 100;
    index = std::clamp(index, 0, static_cast<int>(values.size()) - 1);
    side.At(y, edges[y]) = static_cast<uint8_t>(values[index]);
  }
  const int c = std::max(params.margin_extension_rows, 0);
  for (int k = 0;; ++k) {
    bool filled = false;
    for (int y = 0; y < n; ++y) {
      if (edges[y] <= k) continue;
      int sum = 0, count = 0;
      const int r0 = std::max(y - c, 0), r1 = std::min(y + c, n - 1);
      for (int r = r0; r <= r1; ++r) {
        if (edges[r] >= k) {
          sum += side.At(r, edges[r] - k);
          ++count;
        }
      }
      side.At(y, edges[y] - k - 1) = static_cast<uint8_t>(sum / count);
      filled = true;
    }
    if (!filled) break;
  }
}

}  // namespace

void FillBrightMargins(Image& p, const ExtractionParams& params) {
  if (p.width() < 2) return;
  FillSide(Side{p, false}, params);
  FillSide(Side{p, true}, params);
}

}  // namespace dactyra
