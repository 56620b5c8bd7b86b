#include "accurate/accurate_matcher.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "accurate/accurate_observer.h"
#include "accurate/alignment.h"
#include "accurate/print_model.h"
#include "accurate/seeds.h"
#include "common/features_record.h"
#include "common/modes.h"
#include "match/match_core.h"
#include "match/matcher.h"
#include "match/prepared_candidate.h"
#include "match/workspace.h"

namespace dactyra {

using namespace accurate;

namespace {

constexpr int32_t kMillion = 1000000;

// Fewer minutiae than this in the common area count as this many: a handful of coinciding
// minutiae in a sliver of overlap proves little.
constexpr int32_t kMinimalOverlap = 8;

// Two impressions of one finger rarely differ by more than a quarter turn: alignments that
// turn by up to 45 degrees (30 units) keep their full weight, larger turns lose weight
// linearly down to one half at 135 degrees.
constexpr int32_t kWeightScale = 1024;
constexpr int32_t kFreeTurn = 30;
constexpr int32_t kTurnSpan = 60;

// The flow agreement enters raised to the fourth power: among alignments of comparable
// minutiae, one where the ridges run alike everywhere is worth far more. A record without
// blocked orientations has no flow to compare; it gets the factor of a fair agreement.
constexpr int32_t kFlowUnknown = 9000;

int32_t RotationWeight(int32_t rotation) {
  const int32_t turn = AngleBetween(rotation, 0);
  if (turn <= kFreeTurn) return kWeightScale;
  const int32_t weight = kWeightScale - (turn - kFreeTurn) * (kWeightScale / 2) / kTurnSpan;
  return std::max(weight, kWeightScale / 2);
}

// The flow agreement and its factor are held times 10000.
constexpr int64_t kFlowUnit = 10000;

int32_t FlowFactor(const FlowAgreement& flow, bool both_have_flow) {
  const int64_t agreement = both_have_flow ? std::max(flow.mean, 0) : kFlowUnknown;
  const int64_t squared = agreement * agreement / kFlowUnit;
  return static_cast<int32_t>(squared * squared / kFlowUnit);
}

int32_t MinutiaeScore(int32_t matched, const Overlap& overlap) {
  const int64_t probe = std::max(overlap.probe, kMinimalOverlap);
  const int64_t candidate = std::max(overlap.candidate, kMinimalOverlap);
  const int64_t score = static_cast<int64_t>(matched) * matched * kMillion / (probe * candidate);
  return static_cast<int32_t>(std::min<int64_t>(score, kMillion));
}

// The similarity scale: a threshold t is to be reached by at most 10^(2 - t/12) % of the pairs
// of different fingers. The constants below are calibrated on the impostor pairs of the four
// FVC2002 B sets, with room to spare at every threshold.
//
// The local score maps linearly: 170 for a perfect local score.
constexpr int64_t kLocalScale = 170;
int32_t LocalSimilarity(int32_t local) {
  return static_cast<int32_t>(local * kLocalScale / kMillion);
}

// The standard matcher's similarity (asked from kSecondOpinion on), on the same scale, adds
// half of what it has beyond 10, the level one pair of different fingers in six reaches.
constexpr int32_t kStandardBase = 10;
// The sum is lowered by this much, which keeps the calibration with a margin.
constexpr int32_t kMargin = 2;

int32_t FusedSimilarity(int32_t local_similarity, int32_t standard) {
  const int32_t opinion = standard > kStandardBase ? (standard - kStandardBase) / 2 : 0;
  return std::max(local_similarity + opinion - kMargin, 0);
}

}  // namespace

class AccurateWorkspace {
 public:
  AccurateWorkspace()
      : probe(new FeaturesData()), candidate(new FeaturesData()), standard(NewMatcherWorkspace()) {
    if (!standard) throw std::bad_alloc();
  }

  std::unique_ptr<FeaturesData> probe;
  PrintModel probe_model;
  PositionBlocks probe_positions;
  int32_t max_rotation = kHalfTurn;

  std::unique_ptr<FeaturesData> candidate;
  PrintModel candidate_model;

  SeedScratch seed_scratch;
  std::vector<Seed> seeds;
  PairingScratch scratch;
  MinutiaPairs pairs, best_pairs;

  // The standard matcher's part: its workspace, with the probe prepared, and its parameters.
  std::unique_ptr<MatcherWorkspace, WorkspaceDeleter> standard;
  MatchingParams standard_params;
};

int32_t AccurateLocalSimilarity(int32_t local) {
  return LocalSimilarity(local);
}

int32_t AccurateFusedSimilarity(int32_t local_similarity, int32_t standard) {
  return FusedSimilarity(local_similarity, standard);
}

AccurateWorkspace* NewAccurateWorkspace() {
  try {
    return new AccurateWorkspace();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void DeleteAccurateWorkspace(AccurateWorkspace* workspace) {
  delete workspace;
}

ExtractionParams AccurateExtractionParams(const ExtractionParams& params) {
  ExtractionParams adjusted = params;
  adjusted.return_orientations = 1;
  return adjusted;
}

int32_t PrepareAccurateProbe(AccurateWorkspace& ws, const uint8_t* probe, int32_t max_rotation,
                             const EngineContext& context) {
  if (probe == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  try {
    const int32_t decoded = DecodeFeatures(probe, ws.probe.get());
    if (decoded < 0) return decoded;
    // The standard matcher's part runs at speed "Low", whatever the context's speed: its
    // longer pairs are the ones that add to the local score.
    EngineContext low;
    low.matching = context.matching;
    low.public_params = context.public_params;
    low.public_params.matching_speed = DACTYRA_SPEED_LOW;
    ApplyMatchingHalf(low);
    ws.standard_params = low.matching;
    ws.standard_params.raw_similarity = 1;
    const int32_t prepared = PrepareProbe(*ws.standard, probe, max_rotation, ws.standard_params);
    if (prepared < 0) return prepared;
    ws.max_rotation = std::min(std::max(max_rotation, 0), static_cast<int32_t>(kHalfTurn));
    BuildProbeModel(*ws.probe, ws.probe_model);
    ws.probe_positions.Build(*ws.probe);
    return 0;
  } catch (const std::bad_alloc&) {
    return DACTYRA_E_OUT_OF_MEMORY;
  }
}

namespace {

struct Alignment {
  Motion motion;
  int32_t matched = 0;
  int32_t weight = 0;
  int32_t minutiae = 0;
  FlowAgreement flow;
  int32_t local = 0;
  bool valid = false;
};

// Pairs, fits and pairs again from one seed; the pairs end in ws.pairs.
Motion AlignFromSeed(AccurateWorkspace& ws, const Seed& seed) {
  const Minutia& a = ws.probe->minutiae[seed.probe];
  const Minutia& b = ws.candidate->minutiae[seed.candidate];
  Motion motion =
      MotionThrough(a.direction % kFullTurn - b.direction % kFullTurn, a.x, a.y, b.x, b.y);
  PairMinutiae(ws.probe_model, ws.probe_positions, ws.candidate_model, motion,
               kSeedPositionTolerance, ws.scratch, ws.pairs);
  for (int fit = 0; fit < kFits; ++fit) {
    if (ws.pairs.size() < 3) break;
    motion = FitMotion(ws.probe_model, ws.candidate_model, ws.pairs, motion);
    PairMinutiae(ws.probe_model, ws.probe_positions, ws.candidate_model, motion, kPositionTolerance,
                 ws.scratch, ws.pairs);
  }
  return motion;
}

void FillDetails(const AccurateWorkspace& ws, const Alignment& best, const MinutiaPairs& pairs,
                 int32_t similarity, MatchDetails* details) {
  if (details == nullptr) return;
  const int32_t size = details->size;
  std::memset(reinterpret_cast<uint8_t*>(details) + sizeof(int32_t), 0,
              static_cast<size_t>(size) - sizeof(int32_t));
  details->similarity = similarity;
  if (best.valid) {
    // The details describe the motion as the standard matcher does: a turn about the
    // candidate's centre, then a shift.
    const Motion& m = best.motion;
    const int32_t cx = ws.candidate_model.centre_x, cy = ws.candidate_model.centre_y;
    int32_t x, y;
    MoveToProbe(m, cx, cy, x, y);
    details->rotation = m.rotation;
    details->dx = x - cx;
    details->dy = y - cy;
  }
  if (size >= DACTYRA_MATCH_DETAILS_PAIRS) {
    const size_t count = std::min(pairs.size(), static_cast<size_t>(DACTYRA_MATCH_MAX_PAIRS));
    details->pair_count = static_cast<int32_t>(count);
    for (size_t k = 0; k < count; ++k) {
      details->probe_indices[k] = static_cast<int16_t>(pairs[k].first);
      details->candidate_indices[k] = static_cast<int16_t>(pairs[k].second);
    }
  }
  if (size == DACTYRA_MATCH_DETAILS_FULL) {
    details->orientation_similarity = best.flow.mean / 10;
    const int g1 = ws.probe->g, g2 = ws.candidate->g;
    details->g_difference = g1 > g2 ? g1 - g2 : g2 - g1;
  }
}

// The similarity of the candidate whose model is built.
int32_t Similarity(AccurateWorkspace& ws, const uint8_t* record, MatchDetails* details,
                   AccurateObserver* observer) {
  if (observer != nullptr) observer->OnPrints(ws.probe_model, ws.candidate_model);
  FindSeeds(ws.probe_model, ws.candidate_model, ws.max_rotation, ws.seed_scratch, ws.seeds);
  if (observer != nullptr) observer->OnSeeds(ws.seeds);

  const bool both_have_flow = ws.probe_model.foreground.HasOrientations() &&
                              ws.candidate_model.foreground.HasOrientations();
  Alignment best;
  int chosen = -1;
  for (size_t k = 0; k < ws.seeds.size(); ++k) {
    Alignment trial;
    trial.motion = AlignFromSeed(ws, ws.seeds[k]);
    trial.matched = static_cast<int32_t>(ws.pairs.size());
    trial.weight = RotationWeight(trial.motion.rotation);
    // The alignment with most minutiae in place wins, weighed by its turn; among equals the
    // one of the best local score, whose terms are worked out only for such contenders.
    const int64_t key = static_cast<int64_t>(trial.matched) * trial.weight;
    const int64_t best_key = best.valid ? static_cast<int64_t>(best.matched) * best.weight : -1;
    const bool contender = key >= best_key;
    Overlap overlap;
    if (contender || observer != nullptr) {
      overlap = CountOverlap(ws.probe_model, ws.candidate_model, trial.motion);
    }
    if (observer != nullptr) {
      observer->OnAlignment({ws.seeds[k], trial.motion, ws.pairs, overlap, trial.weight});
    }
    if (!contender) continue;
    trial.minutiae = MinutiaeScore(trial.matched, overlap);
    trial.valid = true;
    if (key > best_key || trial.minutiae > best.minutiae) {
      best = trial;
      chosen = static_cast<int>(k);
      ws.best_pairs = ws.pairs;
    }
  }
  if (best.valid) {
    best.flow = CompareFlows(ws.probe_model, ws.candidate_model, best.motion);
    const int64_t factor = FlowFactor(best.flow, both_have_flow);
    best.local = static_cast<int32_t>(static_cast<int64_t>(best.minutiae) * factor / kFlowUnit *
                                      best.weight / kWeightScale);
  }
  if (observer != nullptr) observer->OnChosen(chosen);
  if (!best.valid) ws.best_pairs.clear();

  ScoreTerms terms{};
  terms.minutiae = best.minutiae;
  terms.flow = best.flow;
  terms.flow_factor = best.valid ? FlowFactor(best.flow, both_have_flow) : 0;
  terms.local = best.local;
  terms.local_similarity = best.valid ? LocalSimilarity(best.local) : 0;
  terms.standard = -1;
  if (terms.local_similarity >= kSecondOpinion) {
    terms.standard = MatchCandidate(*ws.standard, record, 0, ws.standard_params, nullptr);
    if (terms.standard < 0) return terms.standard;
  }
  terms.similarity = FusedSimilarity(terms.local_similarity, terms.standard);
  if (observer != nullptr) observer->OnScore(terms);
  FillDetails(ws, best, ws.best_pairs, terms.similarity, details);
  return terms.similarity;
}

}  // namespace

namespace {

// Matches a candidate, with its prepared block when one is given (prepared non-null).
int32_t MatchWithBlock(AccurateWorkspace& ws, const uint8_t* candidate, const uint8_t* prepared,
                       size_t prepared_length, int32_t threshold, bool raw, MatchDetails* details,
                       AccurateObserver* observer) {
  if (candidate == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  try {
    const int32_t decoded = DecodeFeatures(candidate, ws.candidate.get());
    if (decoded < 0) return decoded;
    if (details != nullptr && !IsValidDetailsSize(details->size)) {
      return DACTYRA_E_INVALID_ARGUMENT;
    }
    PreparedUse use = PreparedUse::kFromRecord;
    NeighbourEdges edges;
    if (prepared != nullptr) {
      edges.minutiae = ws.candidate->minutia_count;
      use = NeighbourEdgesFromPrepared(prepared, prepared_length, candidate, decoded,
                                       edges.minutiae, &edges.counts, &edges.count);
      edges.edges = edges.counts + edges.minutiae;
    }
    if (use == PreparedUse::kMismatch) return DACTYRA_E_INVALID_ARGUMENT;
    if (use == PreparedUse::kTable) {
      BuildCandidateModel(*ws.candidate, edges, ws.candidate_model);
    } else {
      BuildCandidateModel(*ws.candidate, ws.candidate_model);
    }
    const int32_t similarity = Similarity(ws, candidate, details, observer);
    if (similarity < 0) return similarity;
    if (raw) return similarity;
    return similarity < threshold ? DACTYRA_E_FAILED : 0;
  } catch (const std::bad_alloc&) {
    return DACTYRA_E_OUT_OF_MEMORY;
  }
}

}  // namespace

int32_t MatchAccurateCandidate(AccurateWorkspace& ws, const uint8_t* candidate, int32_t threshold,
                               bool raw, MatchDetails* details, AccurateObserver* observer) {
  return MatchWithBlock(ws, candidate, nullptr, 0, threshold, raw, details, observer);
}

int32_t MatchAccuratePrepared(AccurateWorkspace& ws, const uint8_t* candidate,
                              const uint8_t* prepared, size_t prepared_length, int32_t threshold,
                              bool raw, MatchDetails* details) {
  if (prepared == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  return MatchWithBlock(ws, candidate, prepared, prepared_length, threshold, raw, details, nullptr);
}

int32_t PrepareAccurateCandidate(AccurateWorkspace& ws, const uint8_t* record,
                                 const MatchingParams& params, uint8_t* out) {
  if (record == nullptr || out == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  static_assert(NeighbourEdges::kEdgeBytes == prepared_layout::kEdgeBytes &&
                    kNeighbours == prepared_layout::kMostNeighbours &&
                    kMaxEdgeLength == prepared_layout::kLongestEdge,
                "the prepared block holds the compact edges as the matcher writes them");
  try {
    const int32_t record_size = DecodeFeatures(record, ws.candidate.get());
    if (record_size < 0) return record_size;
    const FeaturesData& features = *ws.candidate;
    if (features.minutia_count > prepared_layout::kMostMinutiae) {
      return WriteNeighbourEdgesBlock(record, record_size, params, features.minutia_count, 0,
                                      nullptr, out);
    }
    PrintModel& model = ws.candidate_model;
    WriteNeighbourEdges(features, model.by_y, model.edges, model.neighbour_bytes, model.neighbours);
    return WriteNeighbourEdgesBlock(record, record_size, params, features.minutia_count,
                                    model.neighbours.count, model.neighbour_bytes.data(), out);
  } catch (const std::bad_alloc&) {
    return DACTYRA_E_OUT_OF_MEMORY;
  }
}

}  // namespace dactyra
