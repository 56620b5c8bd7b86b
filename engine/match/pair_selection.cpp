// Selection of the consistent pair matches that count for the final score: one match per
// probe pair, or one per pair of the sparser side within groups of interlinked matches.
#include <algorithm>

#include "match_core.h"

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

// Groups matches linked by a shared probe pair or candidate pair (at most 255 members) and
// selects within each group.
void SelectByGroups(const std::vector<PairMatch>& matches, size_t probe_pairs,
                    size_t candidate_pairs, CoreBuffers& buffers, std::vector<PairMatch>& out) {
  if (buffers.probe_marks.size() < probe_pairs) buffers.probe_marks.resize(probe_pairs, 0);
  if (buffers.candidate_marks.size() < candidate_pairs) {
    buffers.candidate_marks.resize(candidate_pairs, 0);
  }
  std::vector<uint8_t>& taken = buffers.taken;
  taken.assign(matches.size(), 0);
  std::vector<int32_t>& group = buffers.group;
  for (size_t seed = 0; seed < matches.size(); ++seed) {
    if (taken[seed]) continue;
    const uint32_t stamp = NextStamp(buffers);
    group.clear();
    auto add = [&](size_t k) {
      taken[k] = 1;
      group.push_back(static_cast<int32_t>(k));
      buffers.probe_marks[matches[k].probe_pair] = stamp;
      buffers.candidate_marks[matches[k].candidate_pair] = stamp;
    };
    add(seed);
    bool grown = true;
    while (grown && group.size() < kMaxGroup) {
      grown = false;
      for (size_t k = seed + 1; k < matches.size() && group.size() < kMaxGroup; ++k) {
        if (taken[k]) continue;
        if (buffers.probe_marks[matches[k].probe_pair] == stamp ||
            buffers.candidate_marks[matches[k].candidate_pair] == stamp) {
          add(k);
          grown = true;
        }
      }
    }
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
