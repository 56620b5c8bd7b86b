// A print as the accurate matcher sees it: its minutiae, the edges from each minutia to its
// nearest neighbours described by values that a rotation and a shift of the print leave
// unchanged, and the print's foreground, so that the matcher can tell which minutiae of one
// print the other print could have shown at all.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "src/features_record.h"

namespace dactyra::accurate {

// Edges join each minutia to at most this many nearest neighbours, none farther than
// kMaxEdgeLength (feature units, 1/500 inch): short edges survive the skin's stretching
// between two impressions, which bends long ones.
constexpr int kNeighbours = 6;
constexpr int kMaxEdgeLength = 200;

// One directed edge from minutia `from` to minutia `to`.
struct Edge {
  int32_t from;
  int32_t to;
  int32_t length;   // feature units, rounded
  int32_t bearing;  // direction of the edge relative to from's direction, 0..239
  int32_t turn;     // to's direction relative to from's direction, 0..239
};

// A convex polygon, counter-clockwise in a frame with y pointing down (so a left turn has a
// positive cross product); fewer than three corners cover nothing.
using Polygon = std::vector<std::pair<int32_t, int32_t>>;

// The foreground of a print: the foreground blocks of its orientation grid, or, for a record
// without one, the convex hull of its minutiae.
class Foreground {
 public:
  void Build(const FeaturesData& features);
  bool Contains(int32_t x, int32_t y) const;
  bool HasOrientations() const { return features_ != nullptr; }

 private:
  const FeaturesData* features_ = nullptr;  // set when the grid is used
  Polygon hull_;
};

// Buckets of the probe's minutiae in square cells, so that a candidate minutia finds the
// probe minutiae near it without visiting all of them.
class MinutiaGrid {
 public:
  static constexpr int kCellShift = 4;  // cells of 16 feature units

  void Build(const FeaturesData& features);
  // Calls visit(index) for every minutia whose cell meets the square of half-width radius
  // around (x, y).
  template <typename Visit>
  void ForEachNear(int32_t x, int32_t y, int32_t radius, Visit visit) const {
    if (columns_ == 0) return;
    const int c0 = std::max(Cell(x - radius) - column0_, 0);
    const int c1 = std::min(Cell(x + radius) - column0_, columns_ - 1);
    const int r0 = std::max(Cell(y - radius) - row0_, 0);
    const int r1 = std::min(Cell(y + radius) - row0_, rows_ - 1);
    if (c0 > c1 || r0 > r1) return;
    for (int r = r0; r <= r1; ++r) {
      const int32_t* row = starts_.data() + static_cast<size_t>(r) * (columns_ + 1);
      for (int32_t k = row[c0]; k < row[c1 + 1]; ++k) visit(indices_[k]);
    }
  }

 private:
  // The cell of a coordinate, rounded down also below zero.
  static int Cell(int32_t v) {
    return v >= 0 ? v >> kCellShift : -((-v + (1 << kCellShift) - 1) >> kCellShift);
  }

  int column0_ = 0, row0_ = 0, columns_ = 0, rows_ = 0;
  // Row-major cells; row r's cell c holds indices_[starts_[r * (columns_ + 1) + c] ..
  // starts_[r * (columns_ + 1) + c + 1]).
  std::vector<int32_t> starts_;
  std::vector<int32_t> indices_;
};

// The edges of a print in buckets of similar bearing and length, so that an edge of the other
// print meets only the few that could agree with it. Within a bearing the buckets run by
// length, so that a range of lengths is one contiguous span.
class EdgeIndex {
 public:
  static constexpr int kLengthBin = 8;    // feature units
  static constexpr int kBearingBin = 10;  // direction units
  static constexpr int kLengthBins = kMaxEdgeLength / kLengthBin + 1;
  static constexpr int kBearingBins = 240 / kBearingBin;

  void Build(const std::vector<Edge>& edges);
  // The edges whose bearing lies in bearing_bin and whose length lies in the length bins
  // first..last: positions [Begin, End) of the arrays below.
  int32_t Begin(int bearing_bin, int first_length_bin) const {
    return starts_[bearing_bin * kLengthBins + first_length_bin];
  }
  int32_t End(int bearing_bin, int last_length_bin) const {
    return starts_[bearing_bin * kLengthBins + last_length_bin + 1];
  }

  // The edges in bucket order, one array per field, so that a span is compared in few
  // instructions.
  std::vector<int16_t> length, bearing, turn, from, to;

 private:
  int32_t starts_[kLengthBins * kBearingBins + 1] = {};
};

struct PrintModel {
  const FeaturesData* features = nullptr;
  std::vector<Edge> edges;       // by length; within a length in the order they were made
  EdgeIndex edge_index;          // built for candidates only
  std::vector<Edge> unsorted;    // scratch of the build
  std::vector<int32_t> squared;  // scratch of the build
  Foreground foreground;
  // The midpoint of the minutiae's bounding box: the centre about which the details of a
  // match describe the candidate's rotation, as the standard matcher does.
  int32_t centre_x = 0, centre_y = 0;
};

// Builds the model of a record's features (which must outlive it); the edge index only when
// asked for. Throws std::bad_alloc.
void BuildPrintModel(const FeaturesData& features, bool index_edges, PrintModel& model);

}  // namespace dactyra::accurate
