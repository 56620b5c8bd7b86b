/*
 * Turns decoded minutiae into the structures that matching searches: edges to near neighbours, a
 * foreground test and blocks of positions. Both kinds of model start from the same edges; the
 * probe's are indexed by bearing, the candidate's are packed into bytes or taken over already
 * packed. FinishModel then adds what the two share. A model points to its features rather than
 * copying them, so the features must outlive it and stay unchanged.
 */
#include "accurate/print_model.h"

#include <algorithm>
#include <cstdint>

#include "accurate/seeds.h"
#include "common/tables.h"
#include "match/geometry.h"

namespace dactyra::accurate {

namespace {

int Direction0(const Minutia& m) {
  // A record may carry direction bytes up to 255; the matcher reads them modulo a full turn.
  return m.direction % kFullTurn;
}

// Positive when b lies to the left of the line from o to a (x to the right, y up), zero when the
// three are in line. With o (0, 0), a (4, 0) and b (0, 3) it is 4 x 3 - 0 x 0 = 12. The factors
// are widened first so that the products are formed in 64 bits.
int64_t Cross(const std::pair<int32_t, int32_t>& o, const std::pair<int32_t, int32_t>& a,
              const std::pair<int32_t, int32_t>& b) {
  return static_cast<int64_t>(a.first - o.first) * (b.second - o.second) -
         static_cast<int64_t>(a.second - o.second) * (b.first - o.first);
}

// Andrew's monotone chain; collinear points are dropped.
Polygon ConvexHull(const FeaturesData& features) {
  Polygon points;
  points.reserve(static_cast<size_t>(features.minutia_count));
  for (int i = 0; i < features.minutia_count; ++i) {
    points.emplace_back(features.minutiae[i].x, features.minutiae[i].y);
  }
  // The chain needs the points by x, then y; equal points are neighbours after the sort, which is
  // what unique relies on.
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) return {};
  // Each of the two passes pushes a point at most once, so twice the number of points is room
  // enough.
  Polygon hull(2 * points.size());
  size_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // The way back starts at the last but one point; lower keeps this pass from removing the last
  // point of the first chain.
  for (size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
    while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0) --k;
    hull[k++] = points[i - 1];
  }
  // The second pass ends by pushing the first point again, which is dropped. Points all on one
  // line leave two here and so give no hull.
  hull.resize(k - 1);
  if (hull.size() < 3) return {};
  return hull;
}

// A neighbour as one key that orders by distance, then by index: the squared distance (at
// most kMaxEdgeLength^2, below 2^16) above the index (below 2^10).
constexpr int kIndexBits = 10;
// Sorts after every real key, as those stay below 2^26, and so marks an empty place at the end of
// the list.
constexpr uint32_t kNoNeighbour = 0xFFFFFFFFu;

// Keeps near[0..kNeighbours) the smallest keys offered, in order, without a branch: one
// compare-exchange per place (the neighbours follow no pattern, and a branch on each would
// mispredict).
inline void Offer(uint32_t key, uint32_t* near) {
  // The larger key of each exchange moves on to the next place. With 5 and 9 in the first places,
  // offering 7 leaves 5, takes the place of 9 and carries 9 on; the largest key falls off the end.
  for (int k = 0; k < kNeighbours; ++k) {
    const uint32_t low = std::min(near[k], key);
    key = std::max(near[k], key);
    near[k] = low;
  }
}

// The edges to each minutia's nearest neighbours (ties by index), in the order of the
// minutiae by y. The search walks the minutiae in order of y away from each minutia and stops
// where the vertical gap alone puts the rest out of reach.
void BuildEdges(const FeaturesData& features, std::vector<int32_t>& by_y,
                std::vector<Edge>& edges) {
  const int n = features.minutia_count;
  const Minutia* m = features.minutiae;
  edges.resize(static_cast<size_t>(n) * kNeighbours);
  size_t count_edges = 0;
  by_y.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) by_y[static_cast<size_t>(i)] = i;
  // The extractor writes its minutiae in rows, already in this order.
  auto lower = [m](int32_t x, int32_t y) { return m[x].y != m[y].y ? m[x].y < m[y].y : x < y; };
  if (!std::is_sorted(by_y.begin(), by_y.end(), lower)) std::sort(by_y.begin(), by_y.end(), lower);
  constexpr int32_t kMaxSquared = kMaxEdgeLength * kMaxEdgeLength;
  uint32_t near[kNeighbours];
  for (int p = 0; p < n; ++p) {
    const int i = by_y[static_cast<size_t>(p)];
    const Minutia& a = m[i];
    std::fill(near, near + kNeighbours, kNoNeighbour);
    // Beyond this squared vertical gap nothing more can enter the list.
    auto reach = [&]() {
      // Until the list is full, anything within the maximum length may enter. Afterwards the last
      // key sets the limit, and the callers stop only beyond it, because an equal distance with a
      // lower index still gets in.
      return near[kNeighbours - 1] == kNoNeighbour
                 ? kMaxSquared
                 : static_cast<int32_t>(near[kNeighbours - 1] >> kIndexBits);
    };
    auto visit = [&](int j) {
      // The clamp keeps the square small for minutiae far apart in x, yet one above the maximum
      // length still fails the test below. The loops have already bounded dy.
      const int32_t dx = std::min(std::max(m[j].x - a.x, -kMaxEdgeLength - 1), kMaxEdgeLength + 1);
      const int32_t dy = m[j].y - a.y;
      const int32_t squared = dx * dx + dy * dy;
      // Out of reach, or at the same place (no direction between them): no neighbour.
      const bool kept = squared > 0 && squared <= kMaxSquared;
      const uint32_t key =
          kept ? (static_cast<uint32_t>(squared) << kIndexBits) | static_cast<uint32_t>(j)
               : kNoNeighbour;
      Offer(key, near);
    };
    for (int q = p + 1; q < n; ++q) {
      // Never negative in this order, and growing with q, so the first gap out of reach ends the
      // walk: the distance cannot be less than the vertical gap.
      const int32_t dy = m[by_y[static_cast<size_t>(q)]].y - a.y;
      if (dy > kMaxEdgeLength || dy * dy > reach()) break;
      visit(by_y[static_cast<size_t>(q)]);
    }
    for (int q = p - 1; q >= 0; --q) {
      const int32_t dy = a.y - m[by_y[static_cast<size_t>(q)]].y;
      if (dy > kMaxEdgeLength || dy * dy > reach()) break;
      visit(by_y[static_cast<size_t>(q)]);
    }
    int count = 0;
    while (count < kNeighbours && near[count] != kNoNeighbour) ++count;
    const int from_direction = Direction0(a);
    for (int k = 0; k < count; ++k) {
      const int32_t to = static_cast<int32_t>(near[k] & ((1u << kIndexBits) - 1));
      const Minutia& b = features.minutiae[to];
      Edge edge;
      edge.from = i;
      edge.to = to;
      edge.length = IntSqrtRound(static_cast<int32_t>(near[k] >> kIndexBits));
      // Measured from the minutia's own direction, so turning the whole print leaves it the same
      // but for rounding. With 240 units to a turn, a neighbour towards 10 seen from a minutia
      // pointing to 200 gives -190, wrapped to 50.
      edge.bearing = Wrap(DirectionBranchFree(b.x - a.x, b.y - a.y) - from_direction, kFullTurn);
      edge.turn = Wrap(Direction0(b) - from_direction, kFullTurn);
      edges[count_edges++] = edge;
    }
  }
  edges.resize(count_edges);
}

}  // namespace

// Uses the orientation grid where the record has one, otherwise the hull of the minutiae. The old
// hull is cleared so that a reused object keeps nothing of an earlier print.
void Foreground::Build(const FeaturesData& features) {
  const bool grid = features.orientation_width > 0 && features.orientation_height > 0;
  features_ = grid ? &features : nullptr;
  hull_.clear();
  if (!grid) hull_ = ConvexHull(features);
}

// With a grid, the point's block must hold an orientation: x = 35 falls in column 2. With a hull,
// the point must not lie to the right of any side, so points on the border count as inside. An
// empty hull contains nothing.
bool Foreground::Contains(int32_t x, int32_t y) const {
  if (features_ != nullptr) {
    if (x < 0 || y < 0) return false;
    const int32_t column = x >> 4, row = y >> 4;  // 16 feature units per block
    return column < features_->orientation_width && row < features_->orientation_height &&
           features_->orientations[row][column] != kNoAngle;
  }
  if (hull_.empty()) return false;
  const std::pair<int32_t, int32_t> p{x, y};
  for (size_t i = 0; i < hull_.size(); ++i) {
    if (Cross(hull_[i], hull_[(i + 1) % hull_.size()], p) < 0) return false;
  }
  return true;
}

void PositionBlocks::Build(const FeaturesData& features) {
  count = features.minutia_count;
  const size_t blocks = (static_cast<size_t>(count) + 3) / 4;
  // Four x, y pairs make a block; five minutiae take two blocks with three places unused. Those
  // hold kFar because ForEachNearPosition tests whole blocks and must not find them.
  xy.assign(blocks * 8, kFar);
  for (int i = 0; i < count; ++i) {
    // Decoded records hold coordinates within -2048..4094.
    xy[2 * static_cast<size_t>(i)] = static_cast<int16_t>(features.minutiae[i].x);
    xy[2 * static_cast<size_t>(i) + 1] = static_cast<int16_t>(features.minutiae[i].y);
  }
  cells.clear();
  // A cell is a 64-bit mask with one bit per minutia, which limits how many a grid can serve.
  // Returning with cells empty means there is no grid, and PairMinutiae then tests the positions
  // directly.
  if (count == 0 || count > kGridMinutiae) return;
  int32_t min_x = features.minutiae[0].x, max_x = min_x;
  int32_t min_y = features.minutiae[0].y, max_y = min_y;
  for (int i = 1; i < count; ++i) {
    min_x = std::min(min_x, features.minutiae[i].x);
    max_x = std::max(max_x, features.minutiae[i].x);
    min_y = std::min(min_y, features.minutiae[i].y);
    max_y = std::max(max_y, features.minutiae[i].y);
  }
  // Three empty cells before the first minutia's and after the last one's, in each direction.
  constexpr int32_t kMargin = 3 << kCellShift;
  origin_x = min_x - kMargin;
  origin_y = min_y - kMargin;
  // The shifted difference is the last minutia's column; one more makes it a count and three more
  // add the margin.
  columns = ((max_x - origin_x) >> kCellShift) + 4;
  rows = ((max_y - origin_y) >> kCellShift) + 4;
  // Minutiae spread too widely would need too large a grid, so none is built.
  if (static_cast<int64_t>(columns) * rows > kMostCells) return;
  cells.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0);
  for (int i = 0; i < count; ++i) {
    const int32_t column = (features.minutiae[i].x - origin_x) >> kCellShift;
    const int32_t row = (features.minutiae[i].y - origin_y) >> kCellShift;
    // The minutia's cell and those up to two away, all inside the margin.
    for (int32_t r = row - 2; r <= row + 2; ++r) {
      for (int32_t c = column - 2; c <= column + 2; ++c) {
        // A minutia is entered in 25 cells, so a lookup can find all near minutiae by reading the
        // mask of a single cell.
        cells[static_cast<size_t>(r) * columns + c] |= uint64_t{1} << i;
      }
    }
  }
}

// A counting sort by bearing: the edges of bearing b end up at starts_[b] up to, not including,
// starts_[b + 1]. Bearings 3, 3 and 5 give starts_[3] = 0, starts_[4] = 2, starts_[5] = 2 and
// starts_[6] = 3. Bearings must lie in 0..kFullTurn - 1.
void EdgeIndex::Build(const std::vector<Edge>& edges) {
  std::fill(std::begin(starts_), std::end(starts_), 0);
  for (const Edge& edge : edges) ++starts_[edge.bearing + 1];
  for (int k = 1; k <= kFullTurn; ++k) starts_[k] += starts_[k - 1];
  const size_t count = edges.size();
  // The kPadding entries after the last edge hold zeros and are not edges.
  for (std::vector<int16_t>* field : {&length, &bearing, &turn, &from, &to}) {
    field->assign(count + kPadding, 0);
  }
  factor.assign(count + kPadding, 0);
  int32_t fill[kFullTurn];
  // The copy is advanced as edges are placed, so starts_ keeps the beginnings of the ranges. Edges
  // of equal bearing stay in their order.
  std::copy(starts_, starts_ + kFullTurn, fill);
  for (const Edge& edge : edges) {
    const size_t k = static_cast<size_t>(fill[edge.bearing]++);
    length[k] = static_cast<int16_t>(edge.length);
    bearing[k] = static_cast<int16_t>(edge.bearing);
    turn[k] = static_cast<int16_t>(edge.turn);
    from[k] = static_cast<int16_t>(edge.from);
    to[k] = static_cast<int16_t>(edge.to);
    factor[k] = static_cast<uint16_t>(EdgeLengthFactor(edge.length));
  }
}

void WriteNeighbourEdges(const FeaturesData& features, std::vector<int32_t>& by_y,
                         std::vector<Edge>& found, std::vector<uint8_t>& bytes,
                         NeighbourEdges& edges) {
  // The bytes are one edge count per minutia, then the edges grouped by minutia index as
  // neighbour, length and bearing. The neighbour takes one byte, so indices must stay below 256.
  BuildEdges(features, by_y, found);
  const int32_t n = features.minutia_count;
  const int32_t count = static_cast<int32_t>(found.size());
  bytes.assign(static_cast<size_t>(NeighbourEdges::Size(n, count)), 0);
  uint8_t* counts = bytes.data();
  for (const Edge& edge : found) ++counts[edge.from];
  // The edges of each minutia are contiguous in found, in their order: each group goes to its
  // minutia's place.
  by_y.resize(static_cast<size_t>(n) + 1);
  // by_y is reused for the place of each minutia's first edge and no longer holds the order by y.
  // Counts 2, 0, 3 give 0, 2, 2, 5.
  by_y[0] = 0;
  for (int32_t i = 0; i < n; ++i) by_y[static_cast<size_t>(i) + 1] = by_y[i] + counts[i];
  uint8_t* out = bytes.data() + n;
  for (const Edge& edge : found) {
    uint8_t* at = out + NeighbourEdges::kEdgeBytes * by_y[static_cast<size_t>(edge.from)]++;
    at[0] = static_cast<uint8_t>(edge.to);
    at[1] = static_cast<uint8_t>(edge.length);
    at[2] = static_cast<uint8_t>(edge.bearing);
  }
  // The result points into bytes, which must not be resized or released while edges is in use.
  edges.counts = bytes.data();
  edges.edges = out;
  edges.minutiae = n;
  edges.count = count;
}

// Checks counts before edges: once the counts add up to edges.count, the second loop reads exactly
// that many edges. The caller must ensure that the memory behind both pointers is that long.
bool NeighbourEdgesFit(const NeighbourEdges& edges, int32_t minutia_count) {
  if (edges.minutiae != minutia_count || edges.count < 0) return false;
  int32_t total = 0;
  for (int32_t i = 0; i < edges.minutiae; ++i) {
    if (edges.counts[i] > kNeighbours) return false;
    total += edges.counts[i];
  }
  if (total != edges.count) return false;
  const uint8_t* at = edges.edges;
  uint32_t wrong = 0;
  for (int32_t i = 0; i < edges.minutiae; ++i) {
    for (int k = 0; k < edges.counts[i]; ++k, at += NeighbourEdges::kEdgeBytes) {
      // A neighbour must exist and not be the minutia itself, the length must be 1..kMaxEdgeLength
      // and the bearing below a full turn. Failures are gathered without branching and judged once
      // at the end.
      wrong |= static_cast<uint32_t>(at[0] >= minutia_count) | (at[0] == i) |
               (at[1] == 0 || at[1] > kMaxEdgeLength) | (at[2] >= kFullTurn);
    }
  }
  return wrong == 0;
}

namespace {

void FinishModel(const FeaturesData& features, PrintModel& model) {
  model.features = &features;
  const size_t n = static_cast<size_t>(features.minutia_count);
  model.directions.resize(n);
  // Rounded up to whole groups of four, since MoveMinutiae takes four positions at a time. Zeros
  // will do as filling, because PairMinutiae reads the moved places only up to the minutia count.
  model.xy.assign((n + 3) / 4 * 8, 0);
  model.positions_fit = true;
  for (size_t i = 0; i < n; ++i) {
    const Minutia& m = features.minutiae[i];
    model.directions[i] = static_cast<uint8_t>(m.direction % kFullTurn);
    // One coordinate outside 16 bits clears the flag for the whole print. MoveMinutiae then works
    // from the minutiae themselves, not from the narrowed copies below.
    model.positions_fit = model.positions_fit && m.x >= INT16_MIN && m.x <= INT16_MAX &&
                          m.y >= INT16_MIN && m.y <= INT16_MAX;
    model.xy[2 * i] = static_cast<int16_t>(m.x);
    model.xy[2 * i + 1] = static_cast<int16_t>(m.y);
  }
  model.foreground.Build(features);
  model.centre_x = model.centre_y = 0;
  if (features.minutia_count > 0) {
    int32_t min_x = features.minutiae[0].x, max_x = min_x;
    int32_t min_y = features.minutiae[0].y, max_y = min_y;
    for (int i = 1; i < features.minutia_count; ++i) {
      min_x = std::min(min_x, features.minutiae[i].x);
      max_x = std::max(max_x, features.minutiae[i].x);
      min_y = std::min(min_y, features.minutiae[i].y);
      max_y = std::max(max_y, features.minutiae[i].y);
    }
    // The middle of the bounding box, not the mean of the minutiae; the division drops the half,
    // so 10 and 31 give 20.
    model.centre_x = (min_x + max_x) / 2;
    model.centre_y = (min_y + max_y) / 2;
  }
}

}  // namespace

void BuildProbeModel(const FeaturesData& features, PrintModel& model) {
  BuildEdges(features, model.by_y, model.edges);
  model.edge_index.Build(model.edges);
  // Clears the view a reused model may still have of a candidate's packed edges.
  model.neighbours = NeighbourEdges();
  FinishModel(features, model);
}

void BuildCandidateModel(const FeaturesData& features, PrintModel& model) {
  WriteNeighbourEdges(features, model.by_y, model.edges, model.neighbour_bytes, model.neighbours);
  FinishModel(features, model);
}

void BuildCandidateModel(const FeaturesData& features, const NeighbourEdges& prepared,
                         PrintModel& model) {
  // Only the view is taken over, so the prepared bytes must outlive the model's use. No edges are
  // computed, and model.edges may still hold those of an earlier print.
  model.neighbours = prepared;
  FinishModel(features, model);
}

}  // namespace dactyra::accurate
