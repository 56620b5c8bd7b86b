// Local similarity of minutiae and the seeds of the alignment: two minutiae, one in each print,
// look alike when many of the edges to their neighbours agree in length, bearing and turn.
// The pairs of minutiae that look most alike propose where the candidate lies on the probe.
#pragma once

#include <cstdint>
#include <vector>

#include "accurate/print_model.h"

namespace dactyra::accurate {

// Two edges agree when their lengths differ by at most 6 units plus a twentieth of the
// length (stretching grows with the distance) and their bearings and turns by at most
// kAngleTolerance direction units (15 degrees). The length tolerance is held in twentieths:
// a difference d is within it when 20 d <= 120 + L.
constexpr int kAngleTolerance = 10;
constexpr int32_t kLengthBase = 120;
constexpr int32_t kLengthScale = 20;
// An agreeing pair of edges adds up to this much to the similarity of each of its two
// minutia pairs: the full amount for identical edges, less as they differ.
constexpr int32_t kEdgeAgreement = 3000;
// The number of seeds tried.
constexpr int kSeedCount = 16;

// Whether two edges agree, and how well (up to kEdgeAgreement), or 0. The tolerance of the
// lengths and the weight of their difference follow the probe edge's length.
int32_t EdgeAgreement(const Edge& probe, const Edge& candidate);

// The probe edge's factor of the length term (an unsigned 16-bit value), kept by the index.
int32_t EdgeLengthFactor(int32_t length);

// Adds the agreement of each of the probe index's edges [begin, end) with a candidate edge
// to the similarity rows of the candidate edge's two minutiae (from_row at the probe edge's
// from, to_row at its to): with vector instructions where the engine uses them, else one edge
// at a time; both give the same sums.
void AddSpanAgreements(const Edge& candidate, const EdgeIndex& index, int32_t begin, int32_t end,
                       int32_t* from_row, int32_t* to_row);
void AddSpanAgreementsPortable(const Edge& candidate, const EdgeIndex& index, int32_t begin,
                               int32_t end, int32_t* from_row, int32_t* to_row);

// The spans of the probe's index whose edges have a bearing within kAngleTolerance of the
// candidate edge's: [begin[k], end[k]) for k = 0, 1, the second empty unless the window
// crosses zero. The other terms are tested edge by edge.
struct ProbeSpans {
  int32_t begin[2], end[2];
};
ProbeSpans SpansThatMayAgree(const EdgeIndex& index, const Edge& candidate);

struct Seed {
  int32_t similarity;
  int32_t probe, candidate;  // minutia indices
};

// Scratch lists of FindSeeds, kept by the workspace.
struct SeedScratch {
  std::vector<int32_t> similarity;   // candidate count x probe count, a row per candidate minutia
  std::vector<uint64_t> keys, rest;  // the ranking's keys
  std::vector<int16_t> directions;   // the candidate's, modulo a full turn
  std::vector<uint8_t> probe_used, candidate_used;
};

// Fills scratch.similarity from every pair of agreeing edges (the probe's edges indexed, the
// candidate's in their compact form), then lists in seeds the pairs of highest similarity, best
// first (ties by probe, then candidate index): at most kSeedCount, no minutia in two seeds, and
// only pairs whose directions differ by at most max_rotation direction units (0..120).
void FindSeeds(const PrintModel& probe, const PrintModel& candidate, int32_t max_rotation,
               SeedScratch& scratch, std::vector<Seed>& seeds);

}  // namespace dactyra::accurate
