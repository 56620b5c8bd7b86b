// What the accurate profile's matcher went through for two records, for the explain and
// evaluate commands: the edges, the seeds, the alignments tried, the terms of the score, and
// the stage where a pair below the threshold lost.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/accurate/accurate_observer.h"

namespace dactyra::cli {

struct AccurateObservation {
  size_t probe_edges = 0, candidate_edges = 0;
  std::vector<accurate::Seed> seeds;
  std::vector<accurate::AlignmentTrial> trials;
  int chosen = -1;  // index into trials, -1: none
  accurate::ScoreTerms terms{};
  // The chosen alignment as the match details give it: the turn about the candidate's centre
  // (direction units), then the shift; and the candidate's minutiae carried onto the probe.
  int32_t rotation = 0, dx = 0, dy = 0;
  std::vector<Minutia> aligned;
  // (probe index, candidate index) of the minutiae that coincide under the chosen alignment.
  std::vector<std::pair<int, int>> minutia_pairs;
};

class AccurateRecorder : public accurate::AccurateObserver {
 public:
  void OnPrints(const accurate::PrintModel& probe, const accurate::PrintModel& candidate) override;
  void OnSeeds(const std::vector<accurate::Seed>& seeds) override;
  void OnAlignment(const accurate::AlignmentTrial& trial) override;
  void OnChosen(int index) override;
  void OnScore(const accurate::ScoreTerms& terms) override;

  const AccurateObservation& observation() const { return observation_; }

 private:
  const accurate::PrintModel* candidate_ = nullptr;
  AccurateObservation observation_;
};

// Matches candidate against probe (features records) with the accurate matcher and the global
// context's parameters, on a workspace of its own. Returns the similarity or an engine error.
int32_t ObserveAccurateMatch(const std::vector<uint8_t>& probe,
                             const std::vector<uint8_t>& candidate, AccurateRecorder& recorder);

// Where a pair below the threshold lost, in the order of the matcher's stages.
enum class AccurateLoss {
  kNone,         // the pair reaches the threshold
  kNoSeeds,      // no two minutiae have neighbourhoods alike
  kFewCoincide,  // under no alignment do three minutiae coincide
  kCommonArea,   // too few of the minutiae in the common area coincide
  kTurn,         // the turn between the prints is unlikely for one finger
  kFlows,        // the ridge flows disagree
};

AccurateLoss WhereAccurateLost(const AccurateObservation& observation, int32_t threshold);
const char* AccurateLossText(AccurateLoss loss);

}  // namespace dactyra::cli
