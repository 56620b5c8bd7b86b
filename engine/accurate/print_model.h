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

  // The same positions in a grid of cells of 2^kCellShift feature units: the word of a cell
  // has one bit for each minutia in it or in the cells up to two away, the minutiae a point
  // anywhere in the cell can reach within kGridReach, so that one word answers for a point.
  // Three empty cells surround the minutiae's; a point beyond the grid is near none. Used for
  // prints of at most kGridMinutiae minutiae within kMostCells cells (about 1,000 feature
  // units square), and tolerances up to kGridReach.
  static constexpr int kCellShift = 3;
  static constexpr int32_t kGridReach = 2 << kCellShift;
  static constexpr int32_t kGridMinutiae = 64;
  static constexpr int32_t kMostCells = 16384;
  std::vector<uint64_t> cells;  // row by row; empty when the grid is not used
  int32_t origin_x = 0, origin_y = 0, columns = 0, rows = 0;

  void Build(const FeaturesData& features);
  bool HasGrid() const { return !cells.empty(); }
  // A superset of the minutiae within kGridReach of (x, y): those around its cell, or none
  // beyond the grid.
  uint64_t NearCells(int32_t x, int32_t y) const {
    const uint32_t column = static_cast<uint32_t>((x - origin_x) >> kCellShift);
    const uint32_t row = static_cast<uint32_t>((y - origin_y) >> kCellShift);
    const bool inside =
        column < static_cast<uint32_t>(columns) && row < static_cast<uint32_t>(rows);
    return inside ? cells[static_cast<size_t>(row) * static_cast<uint32_t>(columns) + column] : 0;
  }
};

// The edges of a print in order of their bearing, so that the edges whose bearings lie in a
// window are one span (two where the window crosses zero) and an edge of the other print meets
// only those whose bearing could agree with its own. The probe's edges are indexed (once per
// probe); each candidate edge then looks up the probe edges that could agree.
class EdgeIndex {
 public:
  void Build(const std::vector<Edge>& edges);
  // The edges whose bearing lies in first..last (0..239): positions [Begin, End) of the arrays
  // below.
  int32_t Begin(int first_bearing) const { return starts_[first_bearing]; }
  int32_t End(int last_bearing) const { return starts_[last_bearing + 1]; }

  // The edges in order of bearing, one array per field, so that a span is compared in few
  // instructions; kPadding entries beyond the last let vector code read whole blocks. factor
  // is each edge's length factor of the agreement (EdgeLengthFactor), an unsigned 16-bit value.
  static constexpr int32_t kPadding = 16;
  std::vector<int16_t> length, bearing, turn, from, to;
  std::vector<uint16_t> factor;

 private:
  int32_t starts_[240 + 1] = {};  // a full turn of bearings
};

// A print's edges in the compact form a stored record's prepared block keeps them, minutia by
// minutia: counts[i] (0..kNeighbours) edges from minutia i, then per edge three bytes: its
// `to`, its length and its bearing (its turn follows from the two minutiae's directions).
// The edges of a minutia are those BuildEdges finds, in its order.
struct NeighbourEdges {
  const uint8_t* counts = nullptr;  // minutiae bytes
  const uint8_t* edges = nullptr;   // 3 x count bytes
  int32_t minutiae = 0;
  int32_t count = 0;  // edges
  static constexpr int32_t kEdgeBytes = 3;
  static int32_t Size(int32_t minutiae, int32_t edges) { return minutiae + kEdgeBytes * edges; }
};

// Whether the compact edges can be matched against the print with minutia_count minutiae:
// their counts add up, no minutia has more than kNeighbours edges, every edge joins two of
// its minutiae and its length and bearing lie in their ranges. A prepared block comes from
// outside: nothing of it is used before this holds.
bool NeighbourEdgesFit(const NeighbourEdges& edges, int32_t minutia_count);

struct PrintModel {
  const FeaturesData* features = nullptr;
  std::vector<Edge> edges;    // the probe's: from the minutiae in order of y, to their neighbours
  EdgeIndex edge_index;       // the probe's edges indexed
  NeighbourEdges neighbours;  // the candidate's: its prepared block's, or neighbour_bytes
  std::vector<uint8_t> neighbour_bytes;
  std::vector<int32_t> by_y;  // scratch of the build
  Foreground foreground;
  // The midpoint of the minutiae's bounding box: the centre about which the details of a
  // match describe the candidate's rotation, as the standard matcher does.
  int32_t centre_x = 0, centre_y = 0;
  // The minutiae as the pairing reads them: their directions modulo a full turn, and their
  // positions as 16-bit (x, y) pairs, zeros up to a multiple of four minutiae (positions_fit
  // tells whether every position fits 16 bits; decoded records' always do).
  std::vector<uint8_t> directions;
  std::vector<int16_t> xy;
  bool positions_fit = false;

  size_t EdgeCount() const {
    return neighbours.edges != nullptr ? static_cast<size_t>(neighbours.count) : edges.size();
  }
};

// The models of a record's features (which must outlive them). The probe's edges are found
// and indexed; the candidate's are found and written in the compact form, or, when given,
// taken from its prepared block (checked by NeighbourEdgesFit). Throw std::bad_alloc.
void BuildProbeModel(const FeaturesData& features, PrintModel& model);
void BuildCandidateModel(const FeaturesData& features, PrintModel& model);
void BuildCandidateModel(const FeaturesData& features, const NeighbourEdges& prepared,
                         PrintModel& model);

// Writes the compact edges of a record's features into bytes (resized to fit) and describes
// them in edges (pointing into bytes). by_y and found are scratch. Throws std::bad_alloc.
void WriteNeighbourEdges(const FeaturesData& features, std::vector<int32_t>& by_y,
                         std::vector<Edge>& found, std::vector<uint8_t>& bytes,
                         NeighbourEdges& edges);

}  // namespace dactyra::accurate
