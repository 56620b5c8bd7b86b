#include "match/candidate_spans.h"

#include <algorithm>
#include <cstdlib>

#include "match/geometry.h"

namespace dactyra {

namespace {

// Copies table entries [from, end) to spans from `to` on, their extended list (when kept)
// being their rel1 plus `shift`; returns the next free index.
int32_t CopyEntries(const PairTable& table, int32_t from, int32_t end, int32_t shift, int32_t to,
                    CandidateSpans& spans) {
  const bool lists = !spans.list.empty();
  for (int32_t k = from; k < end; ++k, ++to) {
    const PairListEntry& entry = table.entries[k];
    spans.shape[to] = CandidateSpans::Shape(entry.length, entry.rel2);
    if (lists) spans.list[to] = table.pairs[entry.pair].rel1 + shift;
    spans.pair[to] = entry.pair;
  }
  return to;
}

}  // namespace

void BuildCandidateSpans(const PairTable& table, int32_t reach, CandidateSpans& spans) {
  spans.reach = reach;
  spans.pair_count = static_cast<int32_t>(table.pairs.size());
  if (spans.pairs.size() < table.pairs.size()) spans.pairs.resize(table.pairs.size());
  for (size_t k = 0; k < table.pairs.size(); ++k) {
    const Pair& pair = table.pairs[k];
    spans.pairs[k] = {pair.first, pair.second, static_cast<int16_t>(pair.rel1)};
  }
  const size_t lists = static_cast<size_t>(kRel1Lists) + 2 * static_cast<size_t>(reach);
  spans.list_start.resize(lists + 1);
  const int first_list = Wrap(-reach, kRel1Lists);
  size_t total = 0;
  if (reach <= kRel1Lists) {
    // The starts of the three copies (the last `reach` lists, all lists, the first `reach`
    // lists) follow from the table's starts by an offset each, without a wrap per list.
    const int32_t tail_from = table.list_start[kRel1Lists - reach];
    const int32_t all = table.list_start[kRel1Lists];
    const int32_t tail = all - tail_from;
    int32_t* const start = spans.list_start.data();
    for (int r = 0; r < reach; ++r) start[r] = table.list_start[kRel1Lists - reach + r] - tail_from;
    for (int r = 0; r < kRel1Lists; ++r) start[reach + r] = tail + table.list_start[r];
    for (int r = 0; r <= reach; ++r)
      start[reach + kRel1Lists + r] = tail + all + table.list_start[r];
    total = static_cast<size_t>(start[lists]);
  } else {
    for (size_t k = 0, r = static_cast<size_t>(first_list); k < lists; ++k) {
      spans.list_start[k] = static_cast<int32_t>(total);
      total += static_cast<size_t>(table.list_start[r + 1] - table.list_start[r]);
      if (++r == kRel1Lists) r = 0;
    }
    spans.list_start[lists] = static_cast<int32_t>(total);
  }
  const size_t padded = total + CandidateSpans::kPadding;
  spans.shape.resize(padded);
  // Within the circle a run holds each list once, and an entry's list follows from its rel1.
  if (2 * reach + 1 > kRel1Lists) {
    spans.list.resize(padded);
  } else {
    spans.list.clear();
  }
  spans.pair.resize(padded);
  std::fill(spans.shape.begin() + static_cast<std::ptrdiff_t>(total), spans.shape.end(), 0);
  if (reach <= kRel1Lists) {
    // The last `reach` lists, all lists, then the first `reach` lists again: three
    // contiguous copies, each entry's extended list its rel1 shifted by the copy's offset.
    const int32_t tail = table.list_start[kRel1Lists - reach];
    const int32_t all = table.list_start[kRel1Lists];
    const int32_t head = table.list_start[reach];
    int32_t to = 0;
    to = CopyEntries(table, tail, all, reach - kRel1Lists, to, spans);
    to = CopyEntries(table, 0, all, reach, to, spans);
    CopyEntries(table, 0, head, reach + kRel1Lists, to, spans);
  } else {
    for (size_t k = 0, r = static_cast<size_t>(first_list); k < lists; ++k) {
      int32_t to = spans.list_start[k];
      const int32_t list = static_cast<int32_t>(k);
      for (int32_t from = table.list_start[r]; from < table.list_start[r + 1]; ++from, ++to) {
        const PairListEntry& entry = table.entries[from];
        spans.shape[to] = CandidateSpans::Shape(entry.length, entry.rel2);
        spans.list[to] = list;
        spans.pair[to] = entry.pair;
      }
      if (++r == kRel1Lists) r = 0;
    }
  }
}

void CompleteCandidateSpans(const int32_t* list_start, int32_t reach, CandidateSpans& spans) {
  spans.reach = reach;
  const size_t lists = static_cast<size_t>(kRel1Lists) + 2 * static_cast<size_t>(reach);
  spans.list_start.resize(lists + 1);
  const int32_t tail_from = list_start[kRel1Lists - reach];
  const int32_t all = list_start[kRel1Lists];
  const int32_t head = list_start[reach];
  const int32_t tail = all - tail_from;
  int32_t* const start = spans.list_start.data();
  for (int r = 0; r < reach; ++r) start[r] = list_start[kRel1Lists - reach + r] - tail_from;
  for (int r = 0; r < kRel1Lists; ++r) start[reach + r] = tail + list_start[r];
  for (int r = 0; r <= reach; ++r) start[reach + kRel1Lists + r] = tail + all + list_start[r];
  const int32_t total = tail + all + head;
  // The lists as written move up by the tail's length; the tail goes in front of them and the
  // head after them.
  auto place = [&](auto* values) {
    std::copy_backward(values, values + all, values + tail + all);
    std::copy(values + tail + tail_from, values + tail + all, values);
    std::copy(values + tail, values + tail + head, values + tail + all);
  };
  place(spans.shape.data());
  // Entry k of the lists is pair k.
  int32_t* const pair = spans.pair.data();
  for (int32_t k = 0; k < tail; ++k) pair[k] = tail_from + k;
  for (int32_t k = 0; k < all; ++k) pair[tail + k] = k;
  for (int32_t k = 0; k < head; ++k) pair[tail + all + k] = k;
  std::fill(spans.shape.begin() + total, spans.shape.begin() + total + CandidateSpans::kPadding, 0);
  if (2 * reach + 1 > kRel1Lists) {
    // Runs longer than the circle repeat lists: each entry keeps its extended list.
    spans.list.resize(static_cast<size_t>(total) + CandidateSpans::kPadding);
    for (size_t k = 0; k < lists; ++k) {
      std::fill(spans.list.begin() + start[k], spans.list.begin() + start[k + 1],
                static_cast<int32_t>(k));
    }
  } else {
    spans.list.clear();
  }
}

bool SpanEntryAdmitted(int entry_length, int entry_rel2, int length, int rel2, int max_length_gap,
                       int max_angle_gap) {
  const int length_gap = std::abs(entry_length - length);
  int angle = std::abs(entry_rel2 - rel2);
  angle = std::min(angle, kFullTurn - angle);
  return length_gap <= max_length_gap && angle <= max_angle_gap;
}

int32_t FindSpanHitsPortable(const CandidateSpans& spans, int32_t begin, int32_t end, int length,
                             int rel2, int max_length_gap, int max_angle_gap, int32_t* hits) {
  int32_t count = 0;
  for (int32_t k = begin; k < end; ++k) {
    hits[count] = k;
    count += SpanEntryAdmitted(spans.Length(k), spans.Rel2(k), length, rel2, max_length_gap,
                               max_angle_gap);
  }
  return count;
}

}  // namespace dactyra
