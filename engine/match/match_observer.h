// An optional observer of the matching core: the counts and lists of every stage of a pass,
// so that a tool can explain why two prints match or not and a test can check one stage.
// Matching without an observer does no extra work beyond one pointer test per stage.
#pragma once

#include <cstdint>
#include <vector>

#include "match/match_core.h"

namespace dactyra {

// The stages of a pass, by the name under which their pair matches and scores are observed.
namespace match_stage {
// Every pair match that scored above zero; their score sum is the first score.
inline constexpr char kPairMatches[] = "pair-matches";
// The matches left after the translation vote (in limited mode the ones that did not vote
// stay in the list); their best score per probe pair is the second score.
inline constexpr char kTranslationVotes[] = "translation-votes";
// The matches whose minutiae coincide at both ends after alignment.
inline constexpr char kConsistent[] = "consistent";
// The matches the selection kept; their score sum is the final score before the factors.
inline constexpr char kSelected[] = "selected";
// Score terms after the selection: the orientation factor, the G factor and the similarity.
inline constexpr char kOrientationFactor[] = "orientation-factor";
inline constexpr char kGFactor[] = "g-factor";
inline constexpr char kSimilarity[] = "similarity";
}  // namespace match_stage

// The two translation histograms of a pass with the bins that received votes and the
// shift chosen from them. Bin b stands for a translation of b - origin feature units.
struct TranslationVotes {
  const int32_t* x_histogram;  // kTranslationBins entries
  const int32_t* y_histogram;
  int low_x, high_x, low_y, high_y;  // low > high when nothing voted
  int origin;
  int32_t dx, dy;
};

class MatchObserver {
 public:
  virtual ~MatchObserver() = default;
  // A pass begins: both prints with their pair tables; the candidate is not aligned yet.
  virtual void OnPass(const CoreInput& input) { (void)input; }
  // The pair matches a stage kept, in the core's order.
  virtual void OnMatches(const char* stage, const std::vector<PairMatch>& matches) {
    (void)stage;
    (void)matches;
  }
  // A stage's score as compared with the threshold (normalized by the pair counts, with
  // the pair factor), or the score after a factor.
  virtual void OnScore(const char* stage, int64_t score) {
    (void)stage;
    (void)score;
  }
  // The rotation histogram (kFullTurn bins, indexed by rotation) and the chosen rotation.
  virtual void OnRotation(const int32_t* histogram, int rotation) {
    (void)histogram;
    (void)rotation;
  }
  virtual void OnTranslation(const TranslationVotes& votes) { (void)votes; }
  // The pass ends with its similarity (0 when a stage fell below the threshold); the
  // candidate is aligned as far as the pass got.
  virtual void OnPassEnd(const CoreInput& input, int32_t similarity) {
    (void)input;
    (void)similarity;
  }
};

}  // namespace dactyra
