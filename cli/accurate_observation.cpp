#include "cli/accurate_observation.h"

#include <memory>

#include "engine/accurate/accurate_matcher.h"
#include "engine/api/global_context.h"

namespace dactyra::cli {

namespace {

// Fewer minutiae than this coinciding under the best alignment say nothing.
constexpr size_t kFewPairs = 3;

}  // namespace

void AccurateRecorder::OnPrints(const accurate::PrintModel& probe,
                                const accurate::PrintModel& candidate) {
  observation_ = AccurateObservation();
  observation_.probe_edges = probe.EdgeCount();
  observation_.candidate_edges = candidate.EdgeCount();
  candidate_ = &candidate;
}

void AccurateRecorder::OnSeeds(const std::vector<accurate::Seed>& seeds) {
  observation_.seeds = seeds;
}

void AccurateRecorder::OnAlignment(const accurate::AlignmentTrial& trial) {
  observation_.trials.push_back(trial);
}

void AccurateRecorder::OnChosen(int index) {
  observation_.chosen = index;
  if (index < 0 || candidate_ == nullptr) return;
  const accurate::AlignmentTrial& trial = observation_.trials[static_cast<size_t>(index)];
  const accurate::Motion& motion = trial.motion;
  const FeaturesData& features = *candidate_->features;
  observation_.aligned.assign(features.minutiae, features.minutiae + features.minutia_count);
  for (Minutia& m : observation_.aligned) {
    int32_t x, y;
    accurate::MoveToProbe(motion, m.x, m.y, x, y);
    m.x = x;
    m.y = y;
    m.direction = static_cast<uint8_t>((m.direction % kFullTurn + motion.rotation) % kFullTurn);
  }
  int32_t x, y;
  accurate::MoveToProbe(motion, candidate_->centre_x, candidate_->centre_y, x, y);
  observation_.rotation = motion.rotation;
  observation_.dx = x - candidate_->centre_x;
  observation_.dy = y - candidate_->centre_y;
  observation_.minutia_pairs.assign(trial.pairs.begin(), trial.pairs.end());
}

void AccurateRecorder::OnScore(const accurate::ScoreTerms& terms) {
  observation_.terms = terms;
}

int32_t ObserveAccurateMatch(const std::vector<uint8_t>& probe,
                             const std::vector<uint8_t>& candidate, AccurateRecorder& recorder) {
  EngineContext* context = ResolveContext(nullptr);
  if (context == nullptr) return DACTYRA_E_NOT_INITIALIZED;
  std::unique_ptr<AccurateWorkspace, AccurateWorkspaceDeleter> workspace(NewAccurateWorkspace());
  if (!workspace) return DACTYRA_E_OUT_OF_MEMORY;
  const int32_t prepared = PrepareAccurateProbe(*workspace, probe.data(),
                                                context->public_params.maximal_rotation, *context);
  if (prepared < 0) return prepared;
  return MatchAccurateCandidate(*workspace, candidate.data(), 0, true, nullptr, &recorder);
}

AccurateLoss WhereAccurateLost(const AccurateObservation& observation, int32_t threshold) {
  const accurate::ScoreTerms& terms = observation.terms;
  if (terms.similarity >= threshold) return AccurateLoss::kNone;
  if (observation.seeds.empty() || observation.chosen < 0) return AccurateLoss::kNoSeeds;
  const accurate::AlignmentTrial& trial =
      observation.trials[static_cast<size_t>(observation.chosen)];
  if (trial.pairs.size() < kFewPairs) return AccurateLoss::kFewCoincide;
  // The score with its later factors taken as perfect, one after another.
  const int32_t minutiae =
      AccurateFusedSimilarity(AccurateLocalSimilarity(terms.minutiae), terms.standard);
  if (minutiae < threshold) return AccurateLoss::kCommonArea;
  const int32_t turned = AccurateFusedSimilarity(
      AccurateLocalSimilarity(static_cast<int32_t>(static_cast<int64_t>(terms.minutiae) *
                                                   trial.rotation_weight / 1024)),
      terms.standard);
  if (turned < threshold) return AccurateLoss::kTurn;
  return AccurateLoss::kFlows;
}

const char* AccurateLossText(AccurateLoss loss) {
  switch (loss) {
    case AccurateLoss::kNone:
      return "none";
    case AccurateLoss::kNoSeeds:
      return "no two minutiae with neighbourhoods alike";
    case AccurateLoss::kFewCoincide:
      return "too few minutiae coincide under any alignment";
    case AccurateLoss::kCommonArea:
      return "too few of the minutiae in the common area coincide";
    case AccurateLoss::kTurn:
      return "a turn unlikely between two impressions of one finger";
    case AccurateLoss::kFlows:
      return "the ridge flows disagree";
  }
  return "";
}

}  // namespace dactyra::cli
