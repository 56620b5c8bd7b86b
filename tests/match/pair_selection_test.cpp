// The selection of the consistent pair matches: groups of interlinked matches grow by sweeps
// over the later matches, and the kept matches depend on the order members join a group. The
// selection follows the sweeps without visiting every match; it must keep exactly what the
// plain sweeps keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "match/match_core.h"

namespace dactyra {
namespace {

// The grouping as the selection mode describes it, sweep by sweep.
std::vector<std::vector<int32_t>> GroupsBySweeps(const std::vector<PairMatch>& matches) {
  // The seed counts towards this cap. Linked matches left over when a group is full stay untaken
  // and go to later groups.
  constexpr size_t kMaxGroup = 255;
  std::vector<uint8_t> taken(matches.size(), 0);
  std::vector<std::vector<int32_t>> groups;
  // Each seed is the lowest index still untaken, so every earlier match already has a group and
  // the sweeps can start at seed + 1.
  for (size_t seed = 0; seed < matches.size(); ++seed) {
    if (taken[seed]) continue;
    std::vector<int32_t> group{static_cast<int32_t>(seed)};
    taken[seed] = 1;
    // Looks at the group as it stands now, so a match that has just joined can link later matches
    // within the same sweep.
    auto linked = [&](size_t k) {
      for (int32_t member : group) {
        if (matches[member].probe_pair == matches[k].probe_pair ||
            matches[member].candidate_pair == matches[k].candidate_pair) {
          return true;
        }
      }
      return false;
    };
    // A match passed over before its link joined has to wait for another sweep. With (probe,
    // candidate) pairs (1,1), (2,2), (1,2) the first sweep skips index 1 and takes 2, the second
    // takes 1 through candidate 2, so the group's order is 0, 2, 1.
    bool grown = true;
    while (grown && group.size() < kMaxGroup) {
      grown = false;
      for (size_t k = seed + 1; k < matches.size() && group.size() < kMaxGroup; ++k) {
        if (!taken[k] && linked(k)) {
          taken[k] = 1;
          group.push_back(static_cast<int32_t>(k));
          grown = true;
        }
      }
    }
    groups.push_back(group);
  }
  return groups;
}

// What the selection keeps from groups, as the selection mode describes it.
std::vector<PairMatch> SelectFromGroups(const std::vector<PairMatch>& matches,
                                        const std::vector<std::vector<int32_t>>& groups) {
  std::vector<PairMatch> kept;
  for (const std::vector<int32_t>& group : groups) {
    // Up to three matches leave a single one. The strict comparison gives ties to the match that
    // joined first.
    if (group.size() <= 3) {
      size_t best = 0;
      for (size_t k = 1; k < group.size(); ++k) {
        if (matches[group[k]].score > matches[group[best]].score) best = k;
      }
      kept.push_back(matches[group[best]]);
      continue;
    }
    std::vector<int32_t> probe, candidate;
    for (int32_t member : group) {
      probe.push_back(matches[member].probe_pair);
      candidate.push_back(matches[member].candidate_pair);
    }
    for (auto* side : {&probe, &candidate}) {
      std::sort(side->begin(), side->end());
      side->erase(std::unique(side->begin(), side->end()), side->end());
    }
    // The side with fewer distinct pairs decides, the probe on a tie, and each of its pairs is
    // kept at most once. Probes {1, 2} against candidates {5, 6, 7} give at most two matches.
    const bool probe_side = probe.size() <= candidate.size();
    auto key = [&](int32_t member) {
      return probe_side ? matches[member].probe_pair : matches[member].candidate_pair;
    };
    std::vector<uint8_t> used(group.size(), 0);
    for (size_t round = 0; round < std::min(probe.size(), candidate.size()); ++round) {
      size_t holder = 0;
      // The first unused member with a non-zero score opens the round, so a pair whose matches all
      // score 0 keeps nothing.
      while (holder < group.size() && (used[holder] || matches[group[holder]].score == 0)) {
        ++holder;
      }
      if (holder == group.size()) break;
      size_t best = holder;
      // Uses up every match of the holder's pair from here on and keeps the best, ties going to
      // the earlier member.
      for (size_t k = holder; k < group.size(); ++k) {
        if (used[k] || key(group[k]) != key(group[holder])) continue;
        if (matches[group[k]].score > matches[group[best]].score) best = k;
        used[k] = 1;
      }
      kept.push_back(matches[group[best]]);
    }
  }
  return kept;
}

// Keeps the order, so the test also fails when the right matches come out in the wrong sequence.
std::vector<std::tuple<int32_t, int32_t, int32_t>> Fields(const std::vector<PairMatch>& matches) {
  std::vector<std::tuple<int32_t, int32_t, int32_t>> fields;
  for (const PairMatch& m : matches) fields.emplace_back(m.probe_pair, m.candidate_pair, m.score);
  return fields;
}

// Matches between pairs drawn from `probe_pairs` and `candidate_pairs` pairs, scores 0..4 so
// that ties are common.
std::vector<PairMatch> RandomMatches(std::mt19937& random, size_t count, int probe_pairs,
                                     int candidate_pairs) {
  std::vector<PairMatch> matches;
  for (size_t k = 0; k < count; ++k) {
    // Braces evaluate their elements left to right, which fixes the order of the three draws.
    matches.push_back({static_cast<int32_t>(random() % probe_pairs),
                       static_cast<int32_t>(random() % candidate_pairs),
                       static_cast<int32_t>(random() % 5)});
  }
  return matches;
}

TEST(PairSelectionTest, GroupsKeepWhatTheSweepsKeep) {
  struct Case {
    const char* why;
    size_t matches;
    int probe_pairs;
    int candidate_pairs;
  };
  const Case cases[] = {
      {"mostly single matches, as after a poor alignment", 300, 600, 300},
      {"small groups linked on both sides", 300, 80, 60},
      {"groups that need several sweeps: links run backwards", 500, 40, 200},
      {"one pair on a side links everything: groups reach their cap of 255", 900, 3, 700},
      {"dense links on both sides, many capped groups", 2000, 20, 20},
      {"no matches", 0, 1, 1},
  };
  std::mt19937 random(30);
  // Shared by all cases and trials, so anything left over from a larger case would show in a
  // later, smaller one.
  CoreBuffers buffers;
  for (const Case& c : cases) {
    for (int trial = 0; trial < 20; ++trial) {
      const std::vector<PairMatch> matches =
          RandomMatches(random, c.matches, c.probe_pairs, c.candidate_pairs);
      std::vector<PairMatch> selected;
      SelectMatches(matches, 2, static_cast<size_t>(c.probe_pairs),
                    static_cast<size_t>(c.candidate_pairs), buffers, selected);
      ASSERT_EQ(Fields(selected), Fields(SelectFromGroups(matches, GroupsBySweeps(matches))))
          << c.why << ", trial " << trial;
    }
  }
}

}  // namespace
}  // namespace dactyra
