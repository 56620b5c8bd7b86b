// The matching core: one pass of pair scoring, rotation and translation voting, alignment,
// filtering, selection and the final similarity of a candidate against a prepared probe.
#pragma once

#include <cstdint>
#include <vector>

#include "common/context.h"
#include "common/features_record.h"
#include "match/candidate_spans.h"
#include "match/pair_table.h"

namespace dactyra {

class MatchObserver;

// A probe pair and a candidate pair that agree, with their score.
struct PairMatch {
  int32_t probe_pair;
  int32_t candidate_pair;
  int32_t score;
};

// Bins of each translation histogram, one per unit of shift, 0 in the middle.
constexpr int kTranslationBins = 4096;

// The minutiae's terms of pair scoring as tables, for parameters under which every product
// of the terms stays within 32 bits (ordinary ones); built once for those parameters.
struct MinutiaTermTables {
  static constexpr int kLargestScore = 255;  // geometric scores up to this
  bool built = false;
  int32_t type_factor = 0;  // Kt, Kc, Kq0 and Kq they were built for
  int32_t curvature_tolerance = 0;
  int32_t quality_allowance = 0;
  int32_t quality_range = 0;
  int32_t type_weighted[kLargestScore + 1];  // (Kt s + 500) / 1000
  int32_t curvature[256];                    // max(Kc - |curvature difference|, 0)
  int32_t quality_kept[2 * 254 + 1];         // max(Kq - max(sum of |differences| - Kq0, 0), 0)
};

// Lists and histograms of the core, kept in the workspace between candidates.
struct CoreBuffers {
  std::vector<PairMatch> matches;
  std::vector<PairMatch> selected;
  CandidateSpans spans;  // the candidate's lists as runs around each rel1 value
  // Hits of the span search (indices into spans) collected for scoring, and the probe entry
  // of each.
  std::vector<int32_t> hits;
  std::vector<int32_t> hit_entries;
  std::vector<int32_t> offset_angle;  // angle between rel1 values by offset in a run
  // The minutiae's attributes that pair scoring compares, packed per pass.
  std::vector<uint32_t> probe_attributes;
  std::vector<uint32_t> candidate_attributes;
  std::vector<uint32_t> probe_marks;  // selection grouping, stamped per group
  std::vector<uint32_t> candidate_marks;
  std::vector<int32_t> group;
  std::vector<uint8_t> taken;  // per match: placed in a group
  std::vector<uint8_t> used;   // per group member: selected or passed over
  // The matches of each probe pair (probe_members[probe_start[p] .. probe_start[p + 1])) and
  // of each candidate pair, and the matches a growing group reaches, one bit each.
  std::vector<int32_t> probe_start, probe_members;
  std::vector<int32_t> candidate_start, candidate_members;
  std::vector<uint64_t> reachable;
  uint32_t stamp = 0;
  MinutiaTermTables terms;
  int32_t rotation_histogram[kFullTurn];
  int32_t length_term[256];  // score terms by length and angle difference
  int32_t angle_term[256];
  // Bins of the translation histograms that may be non-zero; all others are zero.
  int32_t dirty_low_x = 0, dirty_high_x = kTranslationBins - 1;
  int32_t dirty_low_y = 0, dirty_high_y = kTranslationBins - 1;
  int32_t x_histogram[kTranslationBins];
  int32_t y_histogram[kTranslationBins];
  uint8_t grid[128][128];  // orientation alignment scratch
};

// The two prints of one pass. The candidate's features are aligned in place to the probe's
// frame: rotated about the centre of its pair table, then translated.
struct CoreInput {
  const FeaturesData* probe;
  const PairTable* probe_table;
  FeaturesData* candidate;
  const PairTable* candidate_table;
  const uint8_t* allowed_rotation;    // 240 entries, non-zero = allowed
  MatchObserver* observer = nullptr;  // sees every stage of the pass when given
  // The candidate's spans are laid out in the buffers already (from a prepared candidate),
  // for CandidateReach; the table then holds its pairs and summary only.
  bool spans_ready = false;
};

// How many rel1 lists on each side of a probe pair's own the core searches: the angle
// tolerance, one less in limited mode.
inline int32_t CandidateReach(const MatchingParams& params) {
  return params.limited_pairs != 0 ? params.angle_tolerance - 1 : params.angle_tolerance;
}

// Runs one pass; returns its similarity (0 when a stage falls below threshold). details,
// when given, has a valid size and receives rotation, translation, pairs and factors.
// Throws std::bad_alloc when a list cannot grow.
int32_t RunMatchCore(const CoreInput& input, int32_t threshold, const MatchingParams& params,
                     CoreBuffers& buffers, MatchDetails* details);

// The selection step over the consistent matches, by selection mode (1, 2, or keep all).
void SelectMatches(const std::vector<PairMatch>& matches, int32_t mode, size_t probe_pairs,
                   size_t candidate_pairs, CoreBuffers& buffers, std::vector<PairMatch>& out);

// Rotates the candidate's blocked orientations by d about (cx, cy); cells whose source lies
// outside the grid become background.
void RotateOrientations(FeaturesData& data, int d, int32_t cx, int32_t cy,
                        uint8_t (&scratch)[128][128]);
// Shifts the candidate's blocked orientations by a translation in feature units.
void ShiftOrientations(FeaturesData& data, int32_t dx, int32_t dy, uint8_t (&scratch)[128][128]);
// Agreement of two orientation grids: Sv and N of the orientation factor.
void CompareOrientations(const FeaturesData& a, const FeaturesData& b, int64_t* sv, int64_t* n);

// Details helpers.
bool IsValidDetailsSize(int32_t size);
void ResetDetails(MatchDetails* details);
void RecordSelectedMatches(const CoreInput& input, const CandidateSpans& candidate,
                           const std::vector<PairMatch>& selected, MatchDetails* details);

}  // namespace dactyra
