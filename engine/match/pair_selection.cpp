// Selection of the consistent pair matches that count for the final score: one match per
// probe pair, or one per pair of the sparser side within groups of interlinked matches.
#include <algorithm>

#include "match/match_core.h"

namespace dactyra {

namespace {

constexpr size_t kMaxGroup = 255;

void BestOfEachRun(const std::vector<PairMatch>& matches, std::vector<PairMatch>& out) {
  for (size_t k = 0; k < matches.size();) {
    size_t best = k;
    size_t next = k + 1;
    while (next < matches.size() && matches[next].probe_pair == matches[k].probe_pair) {
      if (matches[next].score > matches[best].score) best = next;
      ++next;
    }
    out.push_back(matches[best]);
    k = next;
  }
}

// Marks arrays are stamped rather than cleared: a pair belongs to the current group when its
// mark equals the group's stamp.
uint32_t NextStamp(CoreBuffers& buffers) {
  if (++buffers.stamp == 0) {
    std::fill(buffers.probe_marks.begin(), buffers.probe_marks.end(), 0);
    std::fill(buffers.candidate_marks.begin(), buffers.candidate_marks.end(), 0);
    buffers.stamp = 1;
  }
  return buffers.stamp;
}

void SelectFromGroup(const std::vector<PairMatch>& matches, std::vector<int32_t>& group,
                     std::vector<PairMatch>& out, CoreBuffers& buffers) {
  if (group.size() <= 3) {
    size_t best = 0;
    for (size_t k = 1; k < group.size(); ++k) {
      if (matches[group[k]].score > matches[group[best]].score) best = k;
    }
    out.push_back(matches[group[best]]);
    return;
  }
  // Distinct pairs on each side, counted with fresh stamps.
  size_t distinct_probe = 0, distinct_candidate = 0;
  const uint32_t stamp = NextStamp(buffers);
  for (int32_t member : group) {
    const PairMatch& m = matches[member];
    if (buffers.probe_marks[m.probe_pair] != stamp) {
      buffers.probe_marks[m.probe_pair] = stamp;
      ++distinct_probe;
    }
    if (buffers.candidate_marks[m.candidate_pair] != stamp) {
      buffers.candidate_marks[m.candidate_pair] = stamp;
      ++distinct_candidate;
    }
  }
  const bool probe_side = distinct_probe <= distinct_candidate;
  const size_t rounds = probe_side ? distinct_probe : distinct_candidate;
  auto key = [&](int32_t member) {
    return probe_side ? matches[member].probe_pair : matches[member].candidate_pair;
  };
  std::vector<uint8_t>& used = buffers.used;
  used.assign(group.size(), 0);
  for (size_t round = 0; round < rounds; ++round) {
    size_t holder = group.size();
    for (size_t k = 0; k < group.size(); ++k) {
      if (!used[k] && matches[group[k]].score != 0) {
        holder = k;
        break;
      }
    }
    if (holder == group.size()) break;
    const int32_t value = key(group[holder]);
    size_t best = holder;
    for (size_t k = holder; k < group.size(); ++k) {
      if (used[k] || key(group[k]) != value) continue;
      if (matches[group[k]].score > matches[group[best]].score) best = k;
      used[k] = 1;
    }
    out.push_back(matches[group[best]]);
  }
}

// The matches of each probe pair and of each candidate pair, in ascending order: match k is
// linked to every other match of its two pairs.
void ListMatchesByPair(const std::vector<PairMatch>& matches, size_t probe_pairs,
                       size_t candidate_pairs, CoreBuffers& buffers) {
  auto list = [&](size_t pairs, auto pair_of, std::vector<int32_t>& start,
                  std::vector<int32_t>& members) {
    start.assign(pairs + 1, 0);
    for (const PairMatch& m : matches) ++start[pair_of(m) + 1];
    for (size_t p = 0; p < pairs; ++p) start[p + 1] += start[p];
    members.resize(matches.size());
    // Filled through the ends of the lists, then the ends moved back to the starts.
    for (size_t k = 0; k < matches.size(); ++k) {
      members[start[pair_of(matches[k])]++] = static_cast<int32_t>(k);
    }
    for (size_t p = pairs; p > 0; --p) start[p] = start[p - 1];
    start[0] = 0;
  };
  list(
      probe_pairs, [](const PairMatch& m) { return m.probe_pair; }, buffers.probe_start,
      buffers.probe_members);
  list(
      candidate_pairs, [](const PairMatch& m) { return m.candidate_pair; }, buffers.candidate_start,
      buffers.candidate_members);
}

// Groups matches linked by a shared probe pair or candidate pair (at most 255 members) and
// selects within each group.
//
// A group grows from its seed by sweeps over the later matches, each adding, in ascending
// order, every match not yet in a group that shares a pair with a member, until a sweep adds
// none. The sweeps are followed without visiting every match: a member's pairs mark the matches
// they link as reachable, and each step of a sweep takes the next reachable match at or after
// its position; a sweep ends where none is left after it, and the next starts over behind the
// seed while reachable matches remain.
void SelectByGroups(const std::vector<PairMatch>& matches, size_t probe_pairs,
                    size_t candidate_pairs, CoreBuffers& buffers, std::vector<PairMatch>& out) {
  if (buffers.probe_marks.size() < probe_pairs) buffers.probe_marks.resize(probe_pairs, 0);
  if (buffers.candidate_marks.size() < candidate_pairs) {
    buffers.candidate_marks.resize(candidate_pairs, 0);
  }
  ListMatchesByPair(matches, probe_pairs, candidate_pairs, buffers);
  const size_t count = matches.size();
  std::vector<uint8_t>& taken = buffers.taken;
  taken.assign(count, 0);
  std::vector<uint64_t>& reachable = buffers.reachable;
  const size_t words = (count + 63) / 64;
  reachable.assign(words, 0);
  std::vector<int32_t>& group = buffers.group;
  auto reach = [&](const std::vector<int32_t>& start, const std::vector<int32_t>& members,
                   int32_t pair) {
    for (int32_t j = start[pair]; j < start[pair + 1]; ++j) {
      const int32_t k = members[j];
      reachable[k / 64] |= static_cast<uint64_t>(!taken[k]) << (k % 64);
    }
  };
  // The first reachable match at or after `from`, or count.
  auto next_reachable = [&](size_t from) {
    for (size_t w = from / 64; w < words; ++w) {
      uint64_t bits = reachable[w];
      if (w == from / 64) bits &= ~uint64_t{0} << (from % 64);
      if (bits != 0) return w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
    }
    return count;
  };
  for (size_t seed = 0; seed < count; ++seed) {
    if (taken[seed]) continue;
    const uint32_t stamp = NextStamp(buffers);
    group.clear();
    auto add = [&](size_t k) {
      taken[k] = 1;
      reachable[k / 64] &= ~(uint64_t{1} << (k % 64));
      group.push_back(static_cast<int32_t>(k));
      const PairMatch& m = matches[k];
      if (buffers.probe_marks[m.probe_pair] != stamp) {
        buffers.probe_marks[m.probe_pair] = stamp;
        reach(buffers.probe_start, buffers.probe_members, m.probe_pair);
      }
      if (buffers.candidate_marks[m.candidate_pair] != stamp) {
        buffers.candidate_marks[m.candidate_pair] = stamp;
        reach(buffers.candidate_start, buffers.candidate_members, m.candidate_pair);
      }
    };
    add(seed);
    size_t position = seed + 1;
    while (group.size() < kMaxGroup) {
      size_t k = next_reachable(position);
      if (k == count) {
        // The sweep is over; matches it made reachable behind its position start the next.
        k = next_reachable(seed + 1);
        if (k == count) break;
      }
      add(k);
      position = k + 1;
    }
    // A full group leaves reachable matches for no one.
    if (group.size() == kMaxGroup) std::fill(reachable.begin(), reachable.end(), 0);
    SelectFromGroup(matches, group, out, buffers);
  }
}

}  // namespace

void SelectMatches(const std::vector<PairMatch>& matches, int32_t mode, size_t probe_pairs,
                   size_t candidate_pairs, CoreBuffers& buffers, std::vector<PairMatch>& out) {
  out.clear();
  if (mode == 1) {
    BestOfEachRun(matches, out);
  } else if (mode == 2) {
    SelectByGroups(matches, probe_pairs, candidate_pairs, buffers, out);
  } else {
    out = matches;
  }
}

}  // namespace dactyra
