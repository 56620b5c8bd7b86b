// What a match of two records went through, stage by stage, for the explain and evaluate
// commands: the counts of every pass and the stage where a pair that does not reach the
// threshold lost.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/match/match_observer.h"

namespace dactyra::cli {

// One pass of the matcher as observed.
struct PassObservation {
  size_t probe_pairs = 0;  // the probe's table holds every pair in both directions
  size_t candidate_pairs = 0;
  size_t pair_matches = 0;
  size_t translation_matches = 0;
  size_t consistent = 0;
  size_t selected = 0;
  int64_t pair_score = -1;  // -1: the stage was not reached
  int64_t vote_score = -1;
  int64_t selected_score = -1;
  int64_t orientation_score = -1;
  int64_t g_score = -1;
  int64_t final_score = -1;
  int rotation = -1;
  int rotation_share = 0;  // percent of the rotation votes within 4 bins of the rotation
  int32_t dx = 0, dy = 0;
  int shift_share = 0;  // percent of the translation votes in the chosen windows (the lower)
  // The matched minutiae: (probe index, candidate index), each pair once.
  std::vector<std::pair<int, int>> minutia_pairs;
  // The candidate's minutiae (x, y, direction) in the probe's frame, after alignment.
  std::vector<Minutia> aligned;
  int32_t similarity = 0;
};

class MatchRecorder : public MatchObserver {
 public:
  void OnPass(const CoreInput& input) override;
  void OnMatches(const char* stage, const std::vector<PairMatch>& matches) override;
  void OnScore(const char* stage, int64_t score) override;
  void OnRotation(const int32_t* histogram, int rotation) override;
  void OnTranslation(const TranslationVotes& votes) override;
  void OnPassEnd(const CoreInput& input, int32_t similarity) override;

  const std::vector<PassObservation>& passes() const { return passes_; }
  // The pass that decided the result: the one with the highest similarity (the first of
  // equals), or nullptr when nothing was matched. With the second pass every other pass
  // has the roles swapped; only the passes with the probe as probe are chosen from.
  const PassObservation* Deciding() const;

 private:
  CoreInput input_{};
  std::vector<PassObservation> passes_;
};

// Matches candidate against probe (features records) with the global context's matching
// parameters and maximal rotation, at threshold 0 so that every stage is seen, on a
// workspace of its own. Returns the engine's result; recorder receives every pass.
int32_t ObserveMatch(const std::vector<uint8_t>& probe, const std::vector<uint8_t>& candidate,
                     MatchRecorder& recorder);

// Where a pair that does not reach the threshold lost: the first stage whose score is
// below it.
enum class MatchLoss {
  kNone,              // the pair reaches the threshold
  kFewMinutiae,       // too few pair matches, and one print has few minutiae
  kPairMatches,       // too few pair matches
  kTranslationVotes,  // the pair matches agree on no shift
  kConsistency,       // too few matches coincide after alignment
  kFactors,           // the orientation, G or final factors took it below the threshold
};

// Fewer minutiae than this in a print that loses at pair matching are named the cause.
constexpr int kFewMinutiae = 20;

MatchLoss WhereLost(const PassObservation& pass, int32_t threshold, int probe_minutiae,
                    int candidate_minutiae);
const char* LossText(MatchLoss loss);

// The number of minutiae of a valid features record.
int MinutiaCount(const std::vector<uint8_t>& record);

// The global context's matching threshold.
int32_t MatchingThreshold();

}  // namespace dactyra::cli
