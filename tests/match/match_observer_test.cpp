// The match observer sees what the details report, and observing changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "api/global_context.h"
#include "match/match_observer.h"
#include "match/matcher.h"
#include "match/workspace.h"
#include "tests/match/match_test_prints.h"

namespace dactyra::test {
namespace {

// Keeps what the last pass showed.
class PassRecorder : public MatchObserver {
 public:
  void OnPass(const CoreInput& input) override {
    passes++;
    probe_table = input.probe_table;
    candidate_table = input.candidate_table;
    probe_pairs = input.probe_table->pairs.size();
    candidate_pairs = input.candidate_table->pairs.size();
    stages.clear();
    rotation = dx = dy = -1;
  }
  void OnMatches(const char* stage, const std::vector<PairMatch>& matches) override {
    stages.push_back(stage);
    if (std::string(stage) == match_stage::kSelected) {
      // The matched minutia pairs, both ends of every selected pair match, each once.
      minutia_pairs.clear();
      for (const PairMatch& m : matches) {
        const Pair& l = probe_table->pairs[m.probe_pair];
        const Pair& q = candidate_table->pairs[m.candidate_pair];
        minutia_pairs.insert({l.first, q.first});
        minutia_pairs.insert({l.second, q.second});
      }
      selected = matches.size();
    }
  }
  void OnRotation(const int32_t*, int d) override { rotation = d; }
  void OnTranslation(const TranslationVotes& votes) override {
    dx = votes.dx;
    dy = votes.dy;
  }
  void OnPassEnd(const CoreInput& input, int32_t s) override {
    similarity = s;
    (void)input;
  }

  const PairTable* probe_table = nullptr;
  const PairTable* candidate_table = nullptr;
  int passes = 0;
  size_t probe_pairs = 0, candidate_pairs = 0, selected = 0;
  std::vector<std::string> stages;
  std::set<std::pair<int, int>> minutia_pairs;
  int rotation = -1, dx = -1, dy = -1;
  int32_t similarity = -1;
};

std::vector<Minutia> Shift(std::vector<Minutia> minutiae, int dx, int dy) {
  for (Minutia& m : minutiae) {
    m.x += dx;
    m.y += dy;
  }
  return minutiae;
}

struct WorkspaceHandle {
  std::unique_ptr<MatcherWorkspace, WorkspaceDeleter> workspace{NewMatcherWorkspace()};
};

TEST(MatchObserverTest, SeesWhatTheDetailsReport) {
  struct Case {
    const char* name;
    std::vector<Minutia> probe, candidate;
    int32_t threshold;
    bool limited;
    int rotation, dx, dy;  // expected; -2: not checked
  };
  const auto print = DrawMinutiae(4);
  const Case cases[] = {
      {"same print", print, print, 0, false, 0, 0, 0},
      {"rotated by 40 units", print, Rotate(print, 40, 250, 290), 0, false, 200, -2, -2},
      {"shifted", print, Shift(print, 30, -20), 0, false, 0, -30, 20},
      {"shifted, limited pairs", print, Shift(print, 30, -20), 0, true, 0, -30, 20},
      {"another finger", print, DrawMinutiae(5), 0, false, -2, -2, -2},
      {"another finger below the threshold", print, DrawMinutiae(5), 48, false, -2, -2, -2},
  };
  for (const Case& c : cases) {
    ScopedContext context;
    context.Set(DACTYRA_PARAM_RAW_SIMILARITY, 1);
    context.Set(DACTYRA_PARAM_MATCHING_THRESHOLD, c.threshold);
    if (c.limited) context.Set(matching_param::kLimitedPairs, 1);
    const MatchingParams& params = ResolveContext(context.get())->matching;
    const auto probe = Record(c.probe);
    const auto candidate = Record(c.candidate);

    WorkspaceHandle handle;
    ASSERT_EQ(PrepareProbe(*handle.workspace, probe.data(), 120, params), 0) << c.name;
    auto observed = std::make_unique<MatchDetails>();
    std::memset(observed.get(), 0x5A, sizeof(MatchDetails));
    observed->size = DACTYRA_MATCH_DETAILS_FULL;
    PassRecorder recorder;
    const int32_t result = MatchCandidate(*handle.workspace, candidate.data(), c.threshold, params,
                                          observed.get(), &recorder);

    // The same match through the API, unobserved, gives the same bytes.
    auto plain = std::make_unique<MatchDetails>();
    std::memset(plain.get(), 0x5A, sizeof(MatchDetails));
    plain->size = DACTYRA_MATCH_DETAILS_FULL;
    EXPECT_EQ(EngineVerify(probe.data(), candidate.data(), plain.get(), context.get()), result)
        << c.name;
    EXPECT_EQ(std::memcmp(plain.get(), observed.get(), sizeof(MatchDetails)), 0) << c.name;

    EXPECT_EQ(recorder.passes, 1) << c.name;
    EXPECT_EQ(recorder.probe_pairs, handle.workspace->probe_table.pairs.size()) << c.name;
    EXPECT_GT(recorder.candidate_pairs, 0u) << c.name;
    EXPECT_EQ(recorder.similarity, observed->similarity) << c.name;
    if (recorder.similarity == 0 && c.threshold > 0) {
      // The pass ended at a stage below the threshold: no selection was made.
      EXPECT_EQ(recorder.selected, 0u) << c.name;
      continue;
    }
    const std::vector<std::string> stages = {match_stage::kPairMatches,
                                             match_stage::kTranslationVotes,
                                             match_stage::kConsistent, match_stage::kSelected};
    EXPECT_EQ(recorder.stages, stages) << c.name;
    EXPECT_EQ(recorder.rotation, observed->rotation) << c.name;
    EXPECT_EQ(recorder.dx, observed->dx) << c.name;
    EXPECT_EQ(recorder.dy, observed->dy) << c.name;
    EXPECT_EQ(static_cast<int>(recorder.minutia_pairs.size()), observed->pair_count) << c.name;
    EXPECT_EQ(static_cast<int>(recorder.selected), observed->pair_match_count) << c.name;
    if (c.rotation != -2) {
      EXPECT_EQ(observed->rotation, c.rotation) << c.name;
    }
    if (c.dx != -2) {
      EXPECT_EQ(observed->dx, c.dx) << c.name;
      EXPECT_EQ(observed->dy, c.dy) << c.name;
    }
  }
}

TEST(MatchObserverTest, SeesEveryPassOfTheSecondPassAndTheScaleSearch) {
  struct Case {
    const char* name;
    int32_t parameter;
    int passes;
  };
  const auto print = DrawMinutiae(9);
  const auto record = Record(print);
  for (const Case& c : {Case{"second pass", matching_param::kSecondPass, 2},
                        Case{"scale search", matching_param::kScaleSearch, 16}}) {
    ScopedContext context;
    context.Set(c.parameter, 1);
    const MatchingParams& params = ResolveContext(context.get())->matching;
    WorkspaceHandle handle;
    ASSERT_EQ(PrepareProbe(*handle.workspace, record.data(), 120, params), 0);
    PassRecorder recorder;
    EXPECT_EQ(MatchCandidate(*handle.workspace, record.data(), 48, params, nullptr, &recorder), 0)
        << c.name;
    EXPECT_EQ(recorder.passes, c.passes) << c.name;
  }
}

}  // namespace
}  // namespace dactyra::test
