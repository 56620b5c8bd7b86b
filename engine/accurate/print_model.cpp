#include "print_model.h"

#include <algorithm>

#include "match/geometry.h"
#include "src/tables.h"

namespace dactyra::accurate {

namespace {

int Direction0(const Minutia& m) {
  // A record may carry direction bytes up to 255; the matcher reads them modulo a full turn.
  return m.direction % kFullTurn;
}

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
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) return {};
  Polygon hull(2 * points.size());
  size_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  for (size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
    while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0) --k;
    hull[k++] = points[i - 1];
  }
  hull.resize(k - 1);
  if (hull.size() < 3) return {};
  return hull;
}

struct Neighbour {
  int32_t squared_distance;
  int32_t index;
};

// The nearest neighbours of each minutia, nearest first (ties by index), then every edge in
// order of length, stably, by a counting sort over the lengths.
void BuildEdges(const FeaturesData& features, std::vector<int32_t>& squared,
                std::vector<Edge>& unsorted, std::vector<Edge>& edges) {
  const int n = features.minutia_count;
  unsorted.clear();
  squared.resize(static_cast<size_t>(n));
  constexpr int32_t kMaxSquared = kMaxEdgeLength * kMaxEdgeLength;
  constexpr int32_t kFar = kMaxEdgeLength + 1;  // offsets are clamped to this, out of reach
  Neighbour near[kNeighbours];
  for (int i = 0; i < n; ++i) {
    const Minutia& a = features.minutiae[i];
    // All squared distances first, in a loop without branches, then the few nearest.
    for (int j = 0; j < n; ++j) {
      const int32_t dx = std::min(std::max(features.minutiae[j].x - a.x, -kFar), kFar);
      const int32_t dy = std::min(std::max(features.minutiae[j].y - a.y, -kFar), kFar);
      squared[static_cast<size_t>(j)] = dx * dx + dy * dy;
    }
    int count = 0;
    int32_t worst = kMaxSquared + 1;  // beyond reach until the list is full
    for (int j = 0; j < n; ++j) {
      const int32_t distance = squared[static_cast<size_t>(j)];
      // Two minutiae at one place (i itself among them) give no direction between them.
      if (distance >= worst || distance == 0) continue;
      // Insertion into the sorted list; j grows, so an equal distance goes after.
      int k = count < kNeighbours ? count++ : count - 1;
      while (k > 0 && near[k - 1].squared_distance > distance) {
        near[k] = near[k - 1];
        --k;
      }
      near[k] = {distance, j};
      if (count == kNeighbours) worst = near[count - 1].squared_distance;
    }
    const int from_direction = Direction0(a);
    for (int k = 0; k < count; ++k) {
      const Minutia& b = features.minutiae[near[k].index];
      Edge edge;
      edge.from = i;
      edge.to = near[k].index;
      edge.length = IntSqrtRound(near[k].squared_distance);
      edge.bearing = Wrap(DirectionBranchFree(b.x - a.x, b.y - a.y) - from_direction, kFullTurn);
      edge.turn = Wrap(Direction0(b) - from_direction, kFullTurn);
      unsorted.push_back(edge);
    }
  }
  int32_t starts[kMaxEdgeLength + 2] = {};
  for (const Edge& edge : unsorted) ++starts[edge.length + 1];
  for (int k = 1; k <= kMaxEdgeLength + 1; ++k) starts[k] += starts[k - 1];
  edges.resize(unsorted.size());
  for (const Edge& edge : unsorted) edges[static_cast<size_t>(starts[edge.length]++)] = edge;
}

}  // namespace

void Foreground::Build(const FeaturesData& features) {
  const bool grid = features.orientation_width > 0 && features.orientation_height > 0;
  features_ = grid ? &features : nullptr;
  hull_.clear();
  if (!grid) hull_ = ConvexHull(features);
}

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

void MinutiaGrid::Build(const FeaturesData& features) {
  const int n = features.minutia_count;
  columns_ = rows_ = 0;
  starts_.clear();
  indices_.clear();
  if (n == 0) return;
  int32_t min_x = features.minutiae[0].x, max_x = min_x;
  int32_t min_y = features.minutiae[0].y, max_y = min_y;
  for (int i = 1; i < n; ++i) {
    min_x = std::min(min_x, features.minutiae[i].x);
    max_x = std::max(max_x, features.minutiae[i].x);
    min_y = std::min(min_y, features.minutiae[i].y);
    max_y = std::max(max_y, features.minutiae[i].y);
  }
  column0_ = Cell(min_x);
  row0_ = Cell(min_y);
  columns_ = Cell(max_x) - column0_ + 1;
  rows_ = Cell(max_y) - row0_ + 1;
  const size_t stride = static_cast<size_t>(columns_) + 1;
  starts_.assign(stride * static_cast<size_t>(rows_) + 1, 0);
  auto slot = [&](const Minutia& m) {
    return static_cast<size_t>(Cell(m.y) - row0_) * stride +
           static_cast<size_t>(Cell(m.x) - column0_);
  };
  // Counts land one slot ahead, so that the running sums become the starts.
  for (int i = 0; i < n; ++i) ++starts_[slot(features.minutiae[i]) + 1];
  for (size_t k = 1; k < starts_.size(); ++k) starts_[k] += starts_[k - 1];
  indices_.assign(static_cast<size_t>(n), 0);
  std::vector<int32_t> fill(starts_.begin(), starts_.end() - 1);
  for (int i = 0; i < n; ++i) indices_[static_cast<size_t>(fill[slot(features.minutiae[i])]++)] = i;
}

void EdgeIndex::Build(const std::vector<Edge>& edges) {
  constexpr int kBuckets = kLengthBins * kBearingBins;
  std::fill(std::begin(starts_), std::end(starts_), 0);
  auto bucket = [](const Edge& edge) {
    return edge.bearing / kBearingBin * kLengthBins + edge.length / kLengthBin;
  };
  for (const Edge& edge : edges) ++starts_[bucket(edge) + 1];
  for (int k = 1; k <= kBuckets; ++k) starts_[k] += starts_[k - 1];
  const size_t count = edges.size();
  length.resize(count);
  bearing.resize(count);
  turn.resize(count);
  from.resize(count);
  to.resize(count);
  int32_t fill[kBuckets];
  std::copy(starts_, starts_ + kBuckets, fill);
  for (const Edge& edge : edges) {
    const size_t k = static_cast<size_t>(fill[bucket(edge)]++);
    length[k] = static_cast<int16_t>(edge.length);
    bearing[k] = static_cast<int16_t>(edge.bearing);
    turn[k] = static_cast<int16_t>(edge.turn);
    from[k] = static_cast<int16_t>(edge.from);
    to[k] = static_cast<int16_t>(edge.to);
  }
}

void BuildPrintModel(const FeaturesData& features, bool index_edges, PrintModel& model) {
  model.features = &features;
  BuildEdges(features, model.squared, model.unsorted, model.edges);
  if (index_edges) model.edge_index.Build(model.edges);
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
    model.centre_x = (min_x + max_x) / 2;
    model.centre_y = (min_y + max_y) / 2;
  }
}

}  // namespace dactyra::accurate
