#include "cli/match_observation.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "engine/api/global_context.h"
#include "engine/match/matcher.h"
#include "engine/match/workspace.h"

namespace dactyra::cli {
namespace {

int Percent(int64_t part, int64_t whole) {
  return whole > 0 ? static_cast<int>(part * 100 / whole) : 0;
}

// The share of a histogram's weight within radius bins of centre (circular with turn > 0).
int ShareAround(const int32_t* histogram, int low, int high, int centre, int radius, int turn) {
  int64_t total = 0, near = 0;
  for (int k = low; k <= high; ++k) {
    total += histogram[k];
    int distance = std::abs(k - centre);
    if (turn > 0) distance = std::min(distance, turn - distance);
    if (distance <= radius) near += histogram[k];
  }
  return Percent(near, total);
}

}  // namespace

void MatchRecorder::OnPass(const CoreInput& input) {
  input_ = input;
  passes_.emplace_back();
  passes_.back().probe_pairs = input.probe_table->pairs.size();
  passes_.back().candidate_pairs = input.candidate_table->pairs.size();
}

void MatchRecorder::OnMatches(const char* stage, const std::vector<PairMatch>& matches) {
  PassObservation& pass = passes_.back();
  const std::string name = stage;
  if (name == match_stage::kPairMatches) pass.pair_matches = matches.size();
  if (name == match_stage::kTranslationVotes) pass.translation_matches = matches.size();
  if (name == match_stage::kConsistent) pass.consistent = matches.size();
  if (name != match_stage::kSelected) return;
  pass.selected = matches.size();
  std::set<std::pair<int, int>> seen;
  for (const PairMatch& m : matches) {
    const Pair& l = input_.probe_table->pairs[m.probe_pair];
    const Pair& q = input_.candidate_table->pairs[m.candidate_pair];
    for (const std::pair<int, int> p :
         {std::make_pair(l.first, q.first), std::make_pair(l.second, q.second)}) {
      if (seen.insert(p).second) pass.minutia_pairs.push_back(p);
    }
  }
}

void MatchRecorder::OnScore(const char* stage, int64_t score) {
  PassObservation& pass = passes_.back();
  const std::string name = stage;
  if (name == match_stage::kPairMatches) pass.pair_score = score;
  if (name == match_stage::kTranslationVotes) pass.vote_score = score;
  if (name == match_stage::kSelected) pass.selected_score = score;
  if (name == match_stage::kOrientationFactor) pass.orientation_score = score;
  if (name == match_stage::kGFactor) pass.g_score = score;
  if (name == match_stage::kSimilarity) pass.final_score = score;
}

void MatchRecorder::OnRotation(const int32_t* histogram, int rotation) {
  PassObservation& pass = passes_.back();
  pass.rotation = rotation;
  pass.rotation_share = ShareAround(histogram, 0, kFullTurn - 1, rotation, 4, kFullTurn);
}

void MatchRecorder::OnTranslation(const TranslationVotes& votes) {
  PassObservation& pass = passes_.back();
  pass.dx = votes.dx;
  pass.dy = votes.dy;
  const int x =
      ShareAround(votes.x_histogram, votes.low_x, votes.high_x, votes.dx + votes.origin, 5, 0);
  const int y =
      ShareAround(votes.y_histogram, votes.low_y, votes.high_y, votes.dy + votes.origin, 5, 0);
  pass.shift_share = std::min(x, y);
}

void MatchRecorder::OnPassEnd(const CoreInput& input, int32_t similarity) {
  PassObservation& pass = passes_.back();
  pass.similarity = similarity;
  pass.aligned.assign(input.candidate->minutiae,
                      input.candidate->minutiae + input.candidate->minutia_count);
}

const PassObservation* MatchRecorder::Deciding() const {
  EngineContext* context = ResolveContext(nullptr);
  const size_t step = context != nullptr && context->matching.second_pass == 1 ? 2 : 1;
  const PassObservation* best = nullptr;
  for (size_t k = 0; k < passes_.size(); k += step) {
    if (best == nullptr || passes_[k].similarity > best->similarity) best = &passes_[k];
  }
  return best;
}

int32_t ObserveMatch(const std::vector<uint8_t>& probe, const std::vector<uint8_t>& candidate,
                     MatchRecorder& recorder) {
  EngineContext* context = ResolveContext(nullptr);
  if (context == nullptr) return DACTYRA_E_NOT_INITIALIZED;
  std::unique_ptr<MatcherWorkspace, WorkspaceDeleter> workspace(NewMatcherWorkspace());
  if (!workspace) return DACTYRA_E_OUT_OF_MEMORY;
  const int32_t prepared = PrepareProbe(*workspace, probe.data(),
                                        context->public_params.maximal_rotation, context->matching);
  if (prepared < 0) return prepared;
  return MatchCandidate(*workspace, candidate.data(), 0, context->matching, nullptr, &recorder);
}

MatchLoss WhereLost(const PassObservation& pass, int32_t threshold, int probe_minutiae,
                    int candidate_minutiae) {
  if (pass.pair_score < threshold) {
    return std::min(probe_minutiae, candidate_minutiae) < kFewMinutiae ? MatchLoss::kFewMinutiae
                                                                       : MatchLoss::kPairMatches;
  }
  if (pass.vote_score < threshold) return MatchLoss::kTranslationVotes;
  if (pass.selected_score < threshold) return MatchLoss::kConsistency;
  if (pass.final_score < threshold) return MatchLoss::kFactors;
  return MatchLoss::kNone;
}

const char* LossText(MatchLoss loss) {
  switch (loss) {
    case MatchLoss::kNone:
      return "none";
    case MatchLoss::kFewMinutiae:
      return "too few minutiae";
    case MatchLoss::kPairMatches:
      return "too few pair matches";
    case MatchLoss::kTranslationVotes:
      return "scattered translation votes";
    case MatchLoss::kConsistency:
      return "consistency filter";
    case MatchLoss::kFactors:
      return "score factors";
  }
  return "";
}

int MinutiaCount(const std::vector<uint8_t>& record) {
  auto data = std::make_unique<FeaturesData>();
  return DecodeFeatures(record.data(), data.get(), record.size()) < 0 ? 0 : data->minutia_count;
}

int32_t MatchingThreshold() {
  EngineContext* context = ResolveContext(nullptr);
  return context != nullptr ? context->public_params.matching_threshold : 0;
}

}  // namespace dactyra::cli
