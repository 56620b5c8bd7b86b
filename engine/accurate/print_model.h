// A print as the accurate matcher sees it: its minutiae, the edges from each minutia to its
// nearest neighbours described by values that a rotation and a shift of the print leave
// unchanged, and the print's foreground, so that the matcher can tell which minutiae of one
// print the other print could have shown at all.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/features_record.h"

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

// The probe's minutia positions as 16-bit (x, y) pairs, four minutiae to a block, so that a
// candidate minutia is compared with all of them in a few vector instructions. Padding
// entries lie far from any position a record can hold.
struct PositionBlocks {
  static constexpr int16_t kFar = 16000;
  // A moved candidate position is clamped to this, so that every difference fits 16 bits and
  // a clamped position stays far from every probe minutia.
  static constexpr int32_t kClamp = 8000;
  std::vector<int16_t> xy;  // x0, y0, x1, y1, ...; a multiple of 8 entries
  int32_t count = 0;        // minutiae

  void Build(const FeaturesData& features);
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
  // instructions; kPadding entries beyond the last let vector code read whole blocks.
  static constexpr int32_t kPadding = 8;
  std::vector<int16_t> length, bearing, turn, from, to;

 private:
  int32_t starts_[kLengthBins * kBearingBins + 1] = {};
};

struct PrintModel {
  const FeaturesData* features = nullptr;
  std::vector<Edge> edges;    // from the minutiae in order of y, each to its neighbours
  EdgeIndex edge_index;       // built for candidates only
  std::vector<int32_t> by_y;  // scratch of the build
  Foreground foreground;
  // The midpoint of the minutiae's bounding box: the centre about which the details of a
  // match describe the candidate's rotation, as the standard matcher does.
  int32_t centre_x = 0, centre_y = 0;
};

// Builds the model of a record's features (which must outlive it); the edge index only when
// asked for (candidates need it). Throws std::bad_alloc.
void BuildPrintModel(const FeaturesData& features, bool index_edges, PrintModel& model);

}  // namespace dactyra::accurate
