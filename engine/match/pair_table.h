// Minutia pairs of one print: the rotation- and translation-invariant description the
// matcher compares, sorted by length and indexed by the first minutia's relative angle.
#pragma once

#include <cstdint>
#include <vector>

#include "common/features_record.h"
#include "common/tables.h"

namespace dactyra {

struct Pair {
  int32_t length;  // dist(first, second): odd, at most 255
  int16_t first;   // minutia indices
  int16_t second;
  int32_t axis;  // undirected direction of first -> second, 0..119
  int32_t rel1;  // direction first -> second relative to the first minutia, 0..239
  int32_t rel2;  // direction second -> first relative to the second minutia, 0..239
};

// One entry of a rel1 list; the pair's length and rel2 sit beside its index so that the
// scoring loop stays in one cache line.
struct PairListEntry {
  int16_t length;
  int16_t rel2;
  int32_t pair;
};

constexpr int kRel1Lists = kFullTurn;  // one list per relative direction

// An entry of a probe table as pair scoring reads it.
struct ProbeEntry {
  int16_t length;
  int16_t rel2;
  int16_t list;   // rel1
  int16_t first;  // the pair's minutiae
  int16_t second;
  int32_t pair;
};

struct PairTable {
  std::vector<Pair> pairs;  // ascending length
  // List r holds entries[list_start[r] .. list_start[r + 1]), ascending length.
  std::vector<PairListEntry> entries;
  int32_t list_start[kRel1Lists + 1] = {};
  // Each entry with its rel1 list and its pair's minutiae (probe tables only), so that scoring
  // walks all entries in one loop instead of a loop per list, whose short and uneven lengths
  // mispredict, and finds what a hit needs in one place.
  std::vector<ProbeEntry> probe_entries;
  int32_t centre_x = 0;  // midpoint of the minutiae's bounding box
  int32_t centre_y = 0;
  int32_t longest = 0;  // longest stored length (plus 1 in limited mode)
  bool has_types = false;
  bool has_curvature = false;
  bool has_quality = false;
  bool has_orientations = false;
  bool has_g = false;
};

// How a table is built. A probe table stores every pair twice (the twin has first and
// second swapped); a candidate table once.
struct PairTableShape {
  bool probe = false;
  bool limited = false;  // the X switch of the matching block
  int32_t min_length = 0;
  int32_t max_length = 0;
  int32_t limit = 0;  // pair slots, used in limited mode only
};

// Scratch lists reused between builds so that identification allocates nothing per
// candidate.
struct PairTableScratch {
  struct Enumerated {
    int16_t first;
    int16_t second;
    int32_t length;
  };
  std::vector<Enumerated> enumerated;
  std::vector<int32_t> order;
  std::vector<int16_t> positions;  // minutia positions laid out for the vector enumeration
};

// The lengths a table of this shape stores, both included: the limited mode takes one off the
// maximum and, for a candidate, adds one to the minimum.
struct LengthBounds {
  int32_t shortest;
  int32_t longest;
};
LengthBounds StoredLengths(const PairTableShape& shape);

// Sets the table's centre and availability flags from the print's minutiae.
void SummarizePrint(const FeaturesData& data, PairTable& table);

// Whether the minutiae's coordinates spread less than 2^15 in x and in y: then their 16-bit
// differences give squared distances that fit 32 bits, four at a time.
bool FitsSixteenBits(const FeaturesData& data);

// Minutia positions as interleaved 16-bit (x, y) offsets from the first one, padded by a
// block of four; for prints that FitsSixteenBits.
void LayOutPositions(const FeaturesData& data, std::vector<int16_t>& xy);

// Builds table from data. Throws std::bad_alloc when a list cannot grow.
void BuildPairTable(const FeaturesData& data, const PairTableShape& shape,
                    PairTableScratch& scratch, PairTable& table);

}  // namespace dactyra
