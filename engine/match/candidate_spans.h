// The candidate's rel1 lists laid out for pair scoring. The lists are continued circularly by
// `reach` lists on both sides, so the lists within the angle tolerance of any rel1 value form
// one contiguous run of entries; length and rel2 sit in arrays of their own so that a run is
// searched without a branch per entry.
#pragma once

#include <cstdint>
#include <vector>

#include "pair_table.h"

namespace dactyra {

struct CandidateSpans {
  int32_t reach = 0;
  // Extended list k (rel1 list Wrap(k - reach)) holds entries [list_start[k], list_start[k + 1]).
  std::vector<int32_t> list_start;
  std::vector<int16_t> length;
  std::vector<int16_t> rel2;
  std::vector<int16_t> list;  // extended list index of each entry
  std::vector<int32_t> pair;  // index into the candidate's pairs
  std::vector<int32_t> hits;  // scratch of FindSpanHits, as long as the longest run

  // Entries of the lists within reach of rel1 list r.
  int32_t RunBegin(int r) const { return list_start[r]; }
  int32_t RunEnd(int r) const { return list_start[r + 2 * reach + 1]; }
};

// Lays out table's lists with `reach` lists continued on both sides. Throws std::bad_alloc.
void BuildCandidateSpans(const PairTable& table, int32_t reach, CandidateSpans& spans);

// The entries of [begin, end) whose length differs from `length` by at most max_length_gap
// and whose rel2 lies within max_angle_gap of `rel2` on the circle of 240: their indices
// are written to hits in ascending order and their number is returned. hits holds at least
// end - begin entries.
int32_t FindSpanHits(const CandidateSpans& spans, int32_t begin, int32_t end, int length, int rel2,
                     int max_length_gap, int max_angle_gap, int32_t* hits);

// The same search one entry at a time, without vector instructions; FindSpanHits uses it
// where they are missing, and tests hold the two to the same results.
int32_t FindSpanHitsPortable(const CandidateSpans& spans, int32_t begin, int32_t end, int length,
                             int rel2, int max_length_gap, int max_angle_gap, int32_t* hits);

// Whether FindSpanHits uses vector instructions; off makes it take the portable search
// (for tests that compare whole matches both ways).
void UseVectorSpanSearch(bool on);
bool VectorSpanSearchAvailable();

}  // namespace dactyra
