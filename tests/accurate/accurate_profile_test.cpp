// What the accurate profile must give whatever its tuning: its parameter behaves as the
// engine's others; its records are valid records of the same format; a print matches itself
// at the top score, a moved copy matches its original, other fingers stay below the
// threshold of a false acceptance rate of 0.1 %; damaged records are refused; the vector
// instructions change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "accurate/accurate_matcher.h"
#include "accurate/accurate_observer.h"
#include "common/context.h"
#include "common/vector_switch.h"
#include "imaging/image_format.h"
#include "tests/match/match_test_prints.h"

namespace dactyra::test {
namespace {

// The threshold the operator's "FAR 0.1 %" stands for: 12 x (2 - log10 0.1).
constexpr int32_t kThresholdOneInAThousand = 36;
constexpr int32_t kThreshold = 48;  // the default, "FAR 0.01 %"

struct Print {
  int finger;
  std::vector<uint8_t> record;
};

// The demo impressions 1..4 of fingers 101..104, extracted under the given profile.
std::vector<Print> DemoPrints(int32_t profile) {
  ScopedContext context;
  context.Set(DACTYRA_PARAM_MATCHING_PROFILE, profile);
  std::vector<Print> prints;
  for (int finger = 101; finger <= 104; ++finger) {
    for (int impression = 1; impression <= 4; ++impression) {
      const std::string file = std::string(DACTYRA_DEMO_IMAGES) + "/" + std::to_string(finger) +
                               "_" + std::to_string(impression) + ".png";
      CGrayImage image;
      EXPECT_NE(LoadImageFile(image, file), nullptr) << file;
      std::vector<uint8_t> pixels(image.Pixels(), image.Pixels() + image.Size());
      std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
      int32_t size = 0;
      const int32_t result = EngineExtract(image.Width(), image.Height(), pixels.data(), 500,
                                           record.data(), &size, context.get());
      EXPECT_TRUE(result >= 0 || result == DACTYRA_E_LOW_QUALITY) << file;
      record.resize(static_cast<size_t>(size));
      prints.push_back({finger, std::move(record)});
    }
  }
  return prints;
}

const std::vector<Print>& AccuratePrints() {
  static const std::vector<Print> prints = DemoPrints(DACTYRA_PROFILE_ACCURATE);
  return prints;
}

// A context in the accurate profile with raw similarities.
class AccurateContext : public ScopedContext {
 public:
  AccurateContext() {
    Set(DACTYRA_PARAM_MATCHING_PROFILE, DACTYRA_PROFILE_ACCURATE);
    Set(DACTYRA_PARAM_RAW_SIMILARITY, 1);
  }
  int32_t Similarity(const std::vector<uint8_t>& probe, const std::vector<uint8_t>& candidate,
                     MatchDetails* details = nullptr) {
    return EngineVerify(probe.data(), candidate.data(), details, get());
  }
};

TEST(AccurateProfileParameter, BehavesAsTheEngineParameters) {
  ScopedContext context;
  int32_t value = -1;
  EXPECT_EQ(EngineGetParameter(0, reinterpret_cast<void*>(intptr_t{DACTYRA_PARAM_MATCHING_PROFILE}),
                               nullptr),
            DACTYRA_TYPE_INT32);
  ASSERT_EQ(EngineGetParameter(DACTYRA_PARAM_MATCHING_PROFILE, &value, context.get()), 0);
  EXPECT_EQ(value, DACTYRA_PROFILE_STANDARD) << "the engine as written is the default";
  struct Case {
    const char* what;
    intptr_t set;
    int32_t result;
    int32_t reads;
  } const cases[] = {
      {"accurate", DACTYRA_PROFILE_ACCURATE, 0, DACTYRA_PROFILE_ACCURATE},
      {"no such profile: refused, the value kept", 2, DACTYRA_E_INVALID_ARGUMENT,
       DACTYRA_PROFILE_ACCURATE},
      {"negative: refused", -1, DACTYRA_E_INVALID_ARGUMENT, DACTYRA_PROFILE_ACCURATE},
      {"back to standard", DACTYRA_PROFILE_STANDARD, 0, DACTYRA_PROFILE_STANDARD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EngineSetParameter(DACTYRA_PARAM_MATCHING_PROFILE, c.set, context.get()), c.result);
    ASSERT_EQ(EngineGetParameter(DACTYRA_PARAM_MATCHING_PROFILE, &value, context.get()), 0);
    EXPECT_EQ(value, c.reads);
  }

  // A new context copies it; during an identification it can not change.
  context.Set(DACTYRA_PARAM_MATCHING_PROFILE, DACTYRA_PROFILE_ACCURATE);
  EngineContext* copy = nullptr;
  ASSERT_EQ(EngineCreateContext(context.get(), &copy), 0);
  ASSERT_EQ(EngineGetParameter(DACTYRA_PARAM_MATCHING_PROFILE, &value, copy), 0);
  EXPECT_EQ(value, DACTYRA_PROFILE_ACCURATE);
  EngineFreeContext(copy);
  ASSERT_EQ(EngineIdentifyStart(AccuratePrints()[0].record.data(), context.get()), 0);
  EXPECT_EQ(
      EngineSetParameter(DACTYRA_PARAM_MATCHING_PROFILE, DACTYRA_PROFILE_STANDARD, context.get()),
      DACTYRA_E_INVALID_MODE);
  EXPECT_EQ(EngineIdentifyEnd(context.get()), 0);
}

TEST(AccurateExtraction, RecordsAreValidRecordsWithTheBlockedOrientations) {
  const std::vector<Print> standard = DemoPrints(DACTYRA_PROFILE_STANDARD);
  const std::vector<Print>& accurate = AccuratePrints();
  ASSERT_EQ(standard.size(), accurate.size());
  for (size_t k = 0; k < accurate.size(); ++k) {
    SCOPED_TRACE(k);
    const std::vector<uint8_t>& a = accurate[k].record;
    const std::vector<uint8_t>& s = standard[k].record;
    EXPECT_EQ(FeaturesValidate(a.data(), static_cast<int32_t>(a.size())),
              static_cast<int32_t>(a.size()));
    int32_t width = 0, height = 0;
    ASSERT_EQ(FeaturesGetBlockedOrientationsSize(a.data(), &width, &height), 0);
    EXPECT_GT(width * height, 0);
    ASSERT_EQ(FeaturesGetBlockedOrientationsSize(s.data(), &width, &height), 0);
    EXPECT_EQ(width * height, 0) << "the standard profile's records are as they were";
    // The same minutiae in both.
    ASSERT_EQ(FeaturesGetMinutiaCount(a.data()), FeaturesGetMinutiaCount(s.data()));
    std::vector<Minutia> ma(static_cast<size_t>(FeaturesGetMinutiaCount(a.data())));
    std::vector<Minutia> ms(ma.size());
    FeaturesGetMinutiae(a.data(), ma.data());
    FeaturesGetMinutiae(s.data(), ms.data());
    for (size_t i = 0; i < ma.size(); ++i) {
      EXPECT_EQ(ma[i].x, ms[i].x);
      EXPECT_EQ(ma[i].direction, ms[i].direction);
    }
  }
}

// Records the accurate matcher's terms.
struct TermRecorder : accurate::AccurateObserver {
  accurate::ScoreTerms terms{};
  void OnScore(const accurate::ScoreTerms& t) override { terms = t; }
};

TEST(AccurateMatching, APrintMatchesItselfAtTheTopScore) {
  const std::vector<Print>& prints = AccuratePrints();
  AccurateContext context;
  for (size_t p = 0; p < prints.size(); ++p) {
    SCOPED_TRACE(p);
    MatchDetails details{};
    details.size = DACTYRA_MATCH_DETAILS_SMALL;
    const int32_t itself = context.Similarity(prints[p].record, prints[p].record, &details);
    EXPECT_GE(itself, kThreshold);
    EXPECT_EQ(details.rotation, 0);
    EXPECT_EQ(details.dx, 0);
    EXPECT_EQ(details.dy, 0);
    for (size_t c = 0; c < prints.size(); ++c) {
      if (c == p) continue;
      EXPECT_GT(itself, context.Similarity(prints[p].record, prints[c].record)) << c;
    }
    // Every term at its best.
    std::unique_ptr<AccurateWorkspace, AccurateWorkspaceDeleter> workspace(NewAccurateWorkspace());
    ASSERT_EQ(PrepareAccurateProbe(*workspace, prints[p].record.data(), 120, *context.get()), 0);
    TermRecorder recorder;
    ASSERT_EQ(
        MatchAccurateCandidate(*workspace, prints[p].record.data(), 0, true, nullptr, &recorder),
        itself);
    EXPECT_EQ(recorder.terms.minutiae, 1000000);
    EXPECT_EQ(recorder.terms.flow.mean, 10000);
    EXPECT_EQ(recorder.terms.local, 1000000);
  }
}

// The drawn minutiae turned by `turn` units about (200, 300), then shifted.
std::vector<uint8_t> Moved(const std::vector<Minutia>& minutiae, int turn, int dx, int dy) {
  std::vector<Minutia> moved = Rotate(minutiae, turn, 200, 300);
  for (Minutia& m : moved) {
    m.x += dx;
    m.y += dy;
  }
  return Record(moved);
}

TEST(AccurateMatching, AMovedCopyMatchesItsOriginal) {
  struct Case {
    const char* what;
    int turn, dx, dy;
    int32_t max_rotation;
    bool matches;
  } const cases[] = {
      {"shifted only", 0, 37, -25, 120, true},
      {"turned by 30 degrees", 20, 0, 0, 120, true},
      {"turned back by 45 degrees and shifted", -30, 80, 40, 120, true},
      {"a quarter turn: a lower weight, still a match", 60, -50, 10, 120, true},
      {"upside down", 120, 0, 0, 120, true},
      {"turned by 60 degrees, 45 allowed", 40, 0, 0, 30, false},
  };
  const std::vector<Minutia> minutiae = DrawMinutiae(11);
  const std::vector<uint8_t> original = Record(minutiae);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AccurateContext context;
    context.Set(DACTYRA_PARAM_MAXIMAL_ROTATION, c.max_rotation);
    auto details = std::make_unique<MatchDetails>();
    details->size = DACTYRA_MATCH_DETAILS_PAIRS;
    const int32_t similarity =
        context.Similarity(original, Moved(minutiae, c.turn, c.dx, c.dy), details.get());
    EXPECT_EQ(similarity >= kThreshold, c.matches) << similarity;
    if (!c.matches) continue;
    // The candidate is turned back onto the probe, and nearly every minutia found its own.
    const int back = (240 - c.turn % 240) % 240;
    const int off = std::abs(details->rotation - back);
    EXPECT_LE(std::min(off, 240 - off), 1) << details->rotation;
    EXPECT_GE(details->pair_count, static_cast<int32_t>(minutiae.size()) * 9 / 10);
    for (int32_t k = 0; k < details->pair_count; ++k) {
      EXPECT_EQ(details->probe_indices[k], details->candidate_indices[k]);
    }
  }
}

TEST(AccurateMatching, OtherFingersStayBelowTheThresholdOfFarOneInAThousand) {
  const std::vector<Print>& prints = AccuratePrints();
  AccurateContext context;
  for (size_t p = 0; p < prints.size(); ++p) {
    for (size_t c = 0; c < prints.size(); ++c) {
      if (prints[p].finger == prints[c].finger) continue;
      EXPECT_LT(context.Similarity(prints[p].record, prints[c].record), kThresholdOneInAThousand)
          << p << " " << c;
    }
  }
}

TEST(AccurateMatching, RecordsTheStandardProfileWroteMatchToo) {
  // Without blocked orientations the foreground is the minutiae's hull and the flows are not
  // compared; a print still matches itself and moved copies of itself.
  const std::vector<Print> standard = DemoPrints(DACTYRA_PROFILE_STANDARD);
  AccurateContext context;
  for (const Print& print : standard) {
    EXPECT_GE(context.Similarity(print.record, print.record), kThreshold);
  }
  EXPECT_GE(context.Similarity(AccuratePrints()[0].record, standard[0].record), kThreshold)
      << "one record with blocked orientations, one without";
}

TEST(AccurateMatching, SmallAndEmptyPrintsGiveNoMatchAndNoFault) {
  const std::vector<uint8_t> good = Record(DrawMinutiae(5));
  const std::vector<uint8_t> empty = Record({});
  const std::vector<uint8_t> one = Record(DrawMinutiae(6, 1));
  const std::vector<uint8_t> two = Record(DrawMinutiae(7, 2));
  struct Case {
    const char* what;
    const std::vector<uint8_t>* probe;
    const std::vector<uint8_t>* candidate;
  } const cases[] = {
      {"empty probe", &empty, &good},    {"empty candidate", &good, &empty},
      {"both empty", &empty, &empty},    {"one minutia", &one, &good},
      {"two minutiae each", &two, &two},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AccurateContext context;
    auto details = std::make_unique<MatchDetails>();
    details->size = DACTYRA_MATCH_DETAILS_FULL;
    EXPECT_LT(context.Similarity(*c.probe, *c.candidate, details.get()), kThreshold);
    context.Set(DACTYRA_PARAM_RAW_SIMILARITY, 0);
    EXPECT_EQ(EngineVerify(c.probe->data(), c.candidate->data(), nullptr, context.get()),
              DACTYRA_E_FAILED);
  }
}

TEST(AccurateMatching, DetailsAreWrittenWhole) {
  // Filled with junk first: a field the matcher leaves unwritten shows.
  const std::vector<uint8_t>& record = AccuratePrints()[0].record;
  AccurateContext context;
  auto details = std::make_unique<MatchDetails>();
  std::memset(details.get(), 0x5A, sizeof(MatchDetails));
  details->size = DACTYRA_MATCH_DETAILS_FULL;
  const int32_t similarity = context.Similarity(record, record, details.get());
  EXPECT_EQ(details->similarity, similarity);
  EXPECT_EQ(details->pair_count, FeaturesGetMinutiaCount(record.data()));
  EXPECT_EQ(details->pair_match_count, 0) << "the accurate matcher pairs no minutia pairs";
  EXPECT_EQ(details->orientation_similarity, 1000);
  EXPECT_EQ(details->g_difference, 0);
  details->size = 24;
  EXPECT_EQ(context.Similarity(record, record, details.get()), DACTYRA_E_INVALID_ARGUMENT);
}

TEST(AccurateMatching, DamagedRecordsAreRefused) {
  const std::vector<uint8_t> good = AccuratePrints()[1].record;
  // A direction past the circle, a minutia of type 3, flags the format does not know.
  std::vector<uint8_t> direction = good, type = good, flags = good;
  direction[7] = 241;
  type[8] |= 3;
  flags[0] = 0x40;
  for (const std::vector<uint8_t>* bad : {&direction, &type, &flags}) {
    AccurateContext context;
    EXPECT_EQ(context.Similarity(good, *bad), DACTYRA_E_FEATURES_FORMAT);
    EXPECT_EQ(context.Similarity(*bad, good), DACTYRA_E_FEATURES_FORMAT);
    EXPECT_EQ(EngineIdentifyStart(bad->data(), context.get()), DACTYRA_E_FEATURES_FORMAT);
    ASSERT_EQ(EngineIdentifyStart(good.data(), context.get()), 0);
    EXPECT_EQ(EngineIdentifyNext(bad->data(), nullptr, context.get()), DACTYRA_E_FEATURES_FORMAT);
    EXPECT_GE(EngineIdentifyNext(good.data(), nullptr, context.get()), kThreshold);
    EXPECT_EQ(EngineIdentifyNext(nullptr, nullptr, context.get()), DACTYRA_E_ARGUMENT_NULL);
    EXPECT_EQ(EngineIdentifyEnd(context.get()), 0);
  }
}

TEST(AccurateMatching, VectorInstructionsChangeNothing) {
  if (!VectorInstructionsAvailable()) GTEST_SKIP() << "no vector instructions here";
  const std::vector<Print>& prints = AccuratePrints();
  // Without vector instructions, with SSE2 alone, and with AVX2 where the processor has it.
  std::vector<int32_t> results[3];
  for (int width : {0, 1, 2}) {
    if (width == 2 && !WideVectorInstructionsAvailable()) continue;
    UseVectorInstructions(width > 0);
    UseWideVectorInstructions(width == 2);
    AccurateContext context;
    for (const Print& probe : prints) {
      for (const Print& candidate : prints) {
        MatchDetails details{};
        details.size = DACTYRA_MATCH_DETAILS_SMALL;
        results[width].push_back(context.Similarity(probe.record, candidate.record, &details));
        results[width].push_back(details.rotation);
        results[width].push_back(details.dx);
      }
    }
  }
  UseVectorInstructions(true);
  UseWideVectorInstructions(true);
  EXPECT_EQ(results[0], results[1]);
  if (WideVectorInstructionsAvailable()) {
    EXPECT_EQ(results[0], results[2]);
  }
}

}  // namespace
}  // namespace dactyra::test
