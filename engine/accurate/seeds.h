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

// Whether two edges agree, and how well (up to kEdgeAgreement), or 0.
int32_t EdgeAgreement(const Edge& probe, const Edge& candidate);

// Adds the agreement of a probe edge with each of the index's edges [begin, end) to the
// similarity rows of the edge's two probe minutiae (from_row at the candidate edge's from,
// to_row at its to): with vector instructions where the engine uses them, else one edge at a
// time; both give the same sums.
void AddSpanAgreements(const Edge& edge, const EdgeIndex& index, int32_t begin, int32_t end,
                       int32_t* from_row, int32_t* to_row);
void AddSpanAgreementsPortable(const Edge& edge, const EdgeIndex& index, int32_t begin, int32_t end,
                               int32_t* from_row, int32_t* to_row);

struct Seed {
  int32_t similarity;
  int32_t probe, candidate;  // minutia indices
};

// Scratch lists of FindSeeds, kept by the workspace.
struct SeedScratch {
  std::vector<int32_t> similarity;  // probe count x candidate count, a row per probe minutia
  std::vector<Seed> ranked;
  std::vector<int16_t> directions;  // the candidate's, modulo a full turn
  std::vector<uint8_t> probe_used, candidate_used;
};

// Fills scratch.similarity from every pair of agreeing edges (the candidate's edge index
// built), then lists in seeds the pairs of highest similarity, best first (ties by probe,
// then candidate index): at most kSeedCount, no minutia in two seeds, and only pairs whose
// directions differ by at most max_rotation direction units (0..120).
void FindSeeds(const PrintModel& probe, const PrintModel& candidate, int32_t max_rotation,
               SeedScratch& scratch, std::vector<Seed>& seeds);

}  // namespace dactyra::accurate
