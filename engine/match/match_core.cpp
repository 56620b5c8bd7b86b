#include "match/match_core.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/tables.h"
#include "common/vector_switch.h"
#include "match/candidate_spans.h"
#include "match/geometry.h"
#include "match/match_observer.h"

namespace dactyra {

namespace {

constexpr int kHistogramSize = kTranslationBins;
constexpr int kHistogramOrigin = kTranslationBins / 2;  // the bin of translation 0
// The bins a translation peak may lie in: their windows stay inside the histogram.
constexpr int kFirstShiftBin = 5;
constexpr int kLastShiftBin = kHistogramSize - 6;
// Hits collected before they are scored: enough for the runs of many probe entries, small
// beside the workspace.
constexpr size_t kHitBatch = 256;

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
}

// dist() of a three-component vector: floor of the length made odd, 255 at most.
int Distance3(int a, int b, int c) {
  a = std::min(std::abs(a), 255);
  b = std::min(std::abs(b), 255);
  c = std::min(std::abs(c), 255);
  const int32_t sum = Square(a) + Square(b) + Square(c);
  if (sum > 65535) return 255;
  const int d = IntSqrtFloor(sum);
  return d % 2 == 0 ? d + 1 : d;
}

// What pair scoring compares of a minutia, packed into one word: direction, type (0..2 in a
// decoded record), curvature and quality.
class MinutiaAttributes {
 public:
  explicit MinutiaAttributes(uint32_t packed) : packed_(packed) {}
  static uint32_t Pack(const Minutia& m) {
    return static_cast<uint32_t>(m.direction) | static_cast<uint32_t>(m.type & 0xFF) << 8 |
           static_cast<uint32_t>(m.curvature) << 16 | static_cast<uint32_t>(m.quality) << 24;
  }
  int Direction() const { return static_cast<int>(packed_ & 0xFF); }
  int Type() const { return static_cast<int>((packed_ >> 8) & 0xFF); }
  int Curvature() const { return static_cast<int>((packed_ >> 16) & 0xFF); }
  int Quality() const { return static_cast<int>(packed_ >> 24); }

 private:
  uint32_t packed_;
};

class Pass {
 public:
  Pass(const CoreInput& input, int32_t threshold, const MatchingParams& params,
       CoreBuffers& buffers, MatchDetails* details)
      : in_(input),
        probe_(*input.probe),
        candidate_(*input.candidate),
        probe_pairs_(input.probe_table->pairs),
        candidate_pairs_(buffers.spans.pairs),
        t_(threshold),
        p_(params),
        b_(buffers),
        details_(details),
        observer_(input.observer),
        limited_(params.limited_pairs != 0),
        e_(limited_ ? params.length_tolerance - 1 : params.length_tolerance),
        f_(CandidateReach(params)),
        full_details_(details != nullptr && details->size == DACTYRA_MATCH_DETAILS_FULL),
        gx_((params.length_tolerance + params.angle_tolerance) * 600 / 1000) {}

  int32_t Run() {
    ChooseFactors();
    ResetDetails(details_);
    if (observer_ != nullptr) observer_->OnPass(in_);
    const int32_t similarity = RunStages();
    if (observer_ != nullptr) observer_->OnPassEnd(in_, similarity);
    return similarity;
  }

 private:
  // The stages in their order; a score below the threshold ends the pass with 0.
  int32_t RunStages() {
    const int64_t pair_score = Score(ScorePairs());
    Observe(match_stage::kPairMatches, pair_score);
    if (pair_score < t_) return 0;
    const int d = ChooseRotation();
    if (observer_ != nullptr) observer_->OnRotation(b_.rotation_histogram, d);
    AlignRotation(d);
    const int64_t vote_score = Score(VoteTranslations());
    Observe(match_stage::kTranslationVotes, vote_score);
    if (vote_score < t_) return 0;
    AlignTranslation();
    FilterConsistent();
    if (observer_ != nullptr) observer_->OnMatches(match_stage::kConsistent, b_.matches);
    SelectMatches(b_.matches, p_.selection_mode, probe_pairs_.size(),
                  static_cast<size_t>(b_.spans.pair_count), b_, b_.selected);
    int64_t s = 0;
    for (const PairMatch& m : b_.selected) s += m.score;
    s = Score(s);
    if (observer_ != nullptr) {
      observer_->OnMatches(match_stage::kSelected, b_.selected);
      observer_->OnScore(match_stage::kSelected, s);
    }
    if (details_ != nullptr) RecordSelectedMatches(in_, b_.spans, b_.selected, details_);
    s = ApplyOrientationFactor(s);
    if (observer_ != nullptr) observer_->OnScore(match_stage::kOrientationFactor, s);
    s = ApplyGFactor(s);
    if (observer_ != nullptr) observer_->OnScore(match_stage::kGFactor, s);
    const int64_t similarity = (s * b_factor_ + 500) / 1000;
    if (observer_ != nullptr) observer_->OnScore(match_stage::kSimilarity, similarity);
    return similarity < t_ ? 0 : ClampToInt32(similarity);
  }

  // The current list of pair matches and the stage's score, to the observer.
  void Observe(const char* stage, int64_t score) {
    if (observer_ == nullptr) return;
    observer_->OnMatches(stage, b_.matches);
    observer_->OnScore(stage, score);
  }

  void ChooseFactors() {
    const PairTable& pt = *in_.probe_table;
    const PairTable& ct = *in_.candidate_table;
    if (p_.apply_factors == 0) return;
    const int t = p_.use_types != 0 && pt.has_types && ct.has_types;
    const int c = p_.use_curvature != 0 && pt.has_curvature && ct.has_curvature;
    const int q = p_.use_quality != 0 && pt.has_quality && ct.has_quality;
    const int o = p_.use_orientations != 0 && pt.has_orientations && ct.has_orientations;
    const int g = p_.use_g != 0 && pt.has_g && ct.has_g;
    a_factor_ = p_.pair_factors[4 * t + 2 * c + q];
    b_factor_ = p_.final_factors[2 * o + g];
  }

  // Normalizes a sum of pair scores by the pair counts and applies the pair factor.
  int64_t Score(int64_t h) const {
    const int64_t j = p_.normalization_count;
    const int64_t kp = static_cast<int64_t>(probe_pairs_.size());
    const int64_t kn = b_.spans.pair_count;
    if (limited_) {
      h = 2 * j < kp ? h * j * 4 / kp : 2 * h;
    } else {
      const int64_t h1 = 2 * j < kp ? h * j * 2 / kp : h;
      const int64_t h2 = j < kn ? h * j / kn : h;
      h = h1 + h2;
    }
    return (a_factor_ * h + 500) / 1000;
  }

  // Scores every probe pair against the candidate pairs of similar rel1, length and rel2,
  // stores the agreeing pair matches and votes for the rotation. Returns the sum over the
  // probe pairs of their best score.
  //
  // The hits of the probe entries are collected, entry after entry, into one list with the
  // entry of each, and scored in one loop: that spares a loop per entry, whose hit counts
  // (often none, one or two) follow no pattern. The list holds a batch of kHitBatch hits (or
  // one run, when longer) and is scored whenever the next run might not fit.
  int64_t ScorePairs() {
    const PairTable& pt = *in_.probe_table;
    b_.matches.clear();
    std::memset(b_.rotation_histogram, 0, sizeof(b_.rotation_histogram));
    // The limited mode narrows the angle tolerance by one: from 0 it admits no angle at all,
    // so no pair can agree (and there are no runs of lists to lay out).
    if (f_ < 0) return 0;
    PrepareScoreTerms();
    // The tables go with the vector paths: with those off (the portable loops), scoring takes
    // the general arithmetic, and the result checks hold the two to the same results.
    small_terms_ = VectorInstructionsOn() && SmallTermsHold();
    const CandidateSpans& spans = b_.spans;
    if (!in_.spans_ready) BuildCandidateSpans(*in_.candidate_table, f_, b_.spans);
    const SpanSearch search(e_, f_);
    if (b_.hits.size() < kHitBatch) {
      b_.hits.resize(kHitBatch);
      b_.hit_entries.resize(kHitBatch);
    }
    PackAttributes(probe_, b_.probe_attributes);
    PackAttributes(candidate_, b_.candidate_attributes);
    EntryBest best;
    size_t count = 0;
    // The loop's lists and bounds in locals: the stores of the hits could alias them, and the
    // compiler would read them again for every entry.
    const ProbeEntry* const entries = pt.probe_entries.data();
    const size_t entry_count = pt.probe_entries.size();
    const int32_t* const run_starts = spans.list_start.data();
    const int run_lists = 2 * spans.reach + 1;
    size_t room = b_.hits.size();
    int32_t* hits = b_.hits.data();
    int32_t* tags = b_.hit_entries.data();
    for (size_t li = 0; li < entry_count; ++li) {
      const ProbeEntry& le = entries[li];
      const int32_t begin = run_starts[le.list];
      const int32_t end = run_starts[le.list + run_lists];
      const size_t run = static_cast<size_t>(end - begin) + CandidateSpans::kPadding;
      if (count + run > room) {
        ScoreHits(count, best);
        count = 0;
        if (run > room) {
          b_.hits.resize(run);
          b_.hit_entries.resize(run);
          room = run;
          hits = b_.hits.data();
          tags = b_.hit_entries.data();
        }
      }
      count += static_cast<size_t>(search.FindTagged(spans, begin, end, le.length, le.rel2,
                                                     static_cast<int32_t>(li), hits + count,
                                                     tags + count));
    }
    ScoreHits(count, best);
    return best.sum + best.best;
  }

  // The running sum over the probe entries of their best score, and the best score of the
  // entry being scored.
  struct EntryBest {
    int64_t sum = 0;
    int64_t best = 0;
    int32_t entry = -1;
  };

  // Scores the first `count` collected hits in order: the hits of one probe entry come in the
  // order of their lists, and within a list in ascending length.
  void ScoreHits(size_t count, EntryBest& best) {
    const PairTable& pt = *in_.probe_table;
    const CandidateSpans& spans = b_.spans;
    const uint32_t* const probe_attributes = b_.probe_attributes.data();
    const uint32_t* const candidate_attributes = b_.candidate_attributes.data();
    // Every hit is scored and written; a hit that scores nothing is then overwritten. Whether
    // one does follows no pattern, and a branch on it mispredicts often.
    size_t stored = b_.matches.size();
    b_.matches.resize(stored + count);
    PairMatch* const matches = b_.matches.data();
    for (size_t h = 0; h < count; ++h) {
      // A new probe entry adds the last one's best and starts from 0 (selects, not branches).
      const int32_t li = b_.hit_entries[h];
      const bool next_entry = li != best.entry;
      best.sum += next_entry ? best.best : 0;
      best.best = next_entry ? 0 : best.best;
      best.entry = li;
      const ProbeEntry& le = pt.probe_entries[li];
      const int32_t qi = b_.hits[h];
      const int32_t qp = spans.pair[qi];
      const CandidatePair& q = candidate_pairs_[qp];
      const int64_t geometric = GeometricScore(le, qi, q.rel1);
      const MinutiaAttributes lf(probe_attributes[le.first]);
      const MinutiaAttributes ls(probe_attributes[le.second]);
      const MinutiaAttributes qf(candidate_attributes[q.first]);
      const MinutiaAttributes qs(candidate_attributes[q.second]);
      bool ruled_out = geometric < 1;
      const int64_t s =
          ApplyMinutiaTerms(std::max<int64_t>(geometric, 1), lf, ls, qf, qs, ruled_out);
      const int32_t score = ClampToInt32(s) & -static_cast<int32_t>(!ruled_out);
      matches[stored] = {le.pair, qp, score};
      stored += !ruled_out;
      VoteRotation(lf, ls, qf, qs, score);
      best.best = std::max<int64_t>(best.best, score);
    }
    b_.matches.resize(stored);
  }

  // The attributes of a print's minutiae that pair scoring compares, four bytes each.
  static void PackAttributes(const FeaturesData& data, std::vector<uint32_t>& out) {
    out.resize(static_cast<size_t>(data.minutia_count));
    for (int k = 0; k < data.minutia_count; ++k) {
      out[k] = MinutiaAttributes::Pack(data.minutiae[k]);
    }
  }

  // The additive score terms of the length and angle differences within tolerance, and the
  // angle between rel1 values by their offset in a run of lists.
  void PrepareScoreTerms() {
    if (!limited_) {
      // Differences never exceed 255 (lengths) or 120 (angles).
      for (int r = 0; r <= std::min(e_, 255); ++r) b_.length_term[r] = (e_ - r + 1) * 20 / (e_ + 1);
      for (int u = 0; u <= std::min(f_, 255); ++u) b_.angle_term[u] = (f_ - u + 1) * 10 / (f_ + 1);
    }
    b_.offset_angle.resize(static_cast<size_t>(2 * f_ + 1));
    for (int dj = -f_; dj <= f_; ++dj)
      b_.offset_angle[dj + f_] = AngleBetween(0, Wrap(dj, kFullTurn));
  }

  // The score of a probe entry against hit qi (rel1 value rel1) of the run around its list
  // from the differences of length, of rel2 and of rel1; below 1 when they leave nothing.
  int64_t GeometricScore(const ProbeEntry& le, int32_t qi, int rel1) const {
    const CandidateSpans& spans = b_.spans;
    const int r = std::abs(le.length - spans.Length(qi));
    const int u = AngleBetween(le.rel2, spans.Rel2(qi));
    const int p = b_.offset_angle[spans.RunOffset(qi, rel1, le.list)];
    return limited_ ? gx_ - Distance3(r, p, u)
                    : b_.length_term[r] + b_.angle_term[u] + b_.angle_term[p] - 10;
  }

  // Both ends of a pair match vote with its score for the rotation that turns the
  // candidate's minutia directions onto the probe's.
  void VoteRotation(MinutiaAttributes lf, MinutiaAttributes ls, MinutiaAttributes qf,
                    MinutiaAttributes qs, int32_t score) {
    const int v1 = lf.Direction() - qf.Direction();
    const int v2 = ls.Direction() - qs.Direction();
    b_.rotation_histogram[v1 < 0 ? v1 + kFullTurn : v1] += score;
    b_.rotation_histogram[v2 < 0 ? v2 + kFullTurn : v2] += score;
  }

  // The type, curvature and quality terms of a pair match with geometric score s (at least
  // 1); ruled_out is set when curvature or quality leave nothing of it.
  int64_t ApplyMinutiaTerms(int64_t s, MinutiaAttributes lf, MinutiaAttributes ls,
                            MinutiaAttributes qf, MinutiaAttributes qs, bool& ruled_out) const {
    // The type weight is computed always and kept by a mask: whether the types agree follows
    // no pattern, and a branch on it mispredicts often.
    const int lt = lf.Type(), st = ls.Type(), qt = qf.Type(), rt = qs.Type();
    const int typed = (p_.use_types != 0) & (lt != 0) & (st != 0) & (qt != 0) & (rt != 0) &
                      (lt == qt) & (st == rt);
    if (small_terms_)
      return SmallMinutiaTerms(static_cast<int32_t>(s), typed, lf, ls, qf, qs, ruled_out);
    const int64_t type_weighted = (static_cast<int64_t>(p_.type_factor) * s + 500) / 1000;
    s += (type_weighted - s) & -static_cast<int64_t>(typed);
    if (p_.use_curvature != 0 && lf.Curvature() != kNoAngle && ls.Curvature() != kNoAngle &&
        qf.Curvature() != kNoAngle && qs.Curvature() != kNoAngle) {
      // A zero tolerance admits no difference at all: the limit of the formula.
      const int64_t kc = p_.curvature_tolerance;
      const int64_t c1 = std::max<int64_t>(kc - std::abs(lf.Curvature() - qf.Curvature()), 0);
      const int64_t c2 = std::max<int64_t>(kc - std::abs(ls.Curvature() - qs.Curvature()), 0);
      s = kc > 0 ? c1 * c2 * s / (kc * kc) : 0;
      ruled_out |= s == 0;
    }
    if (p_.use_quality != 0 && lf.Quality() != kNoAngle && ls.Quality() != kNoAngle &&
        qf.Quality() != kNoAngle && qs.Quality() != kNoAngle) {
      const int64_t kq0 = p_.quality_allowance;
      const int64_t kq = p_.quality_range;
      const int64_t spread =
          std::abs(lf.Quality() - qf.Quality()) + std::abs(ls.Quality() - qs.Quality()) - kq0;
      const int64_t keep = std::max<int64_t>(kq - std::max<int64_t>(spread, 0), 0);
      s = kq > 0 ? s * keep / kq : 0;
      ruled_out |= s == 0;
    }
    return s;
  }

  // ApplyMinutiaTerms from the tables, in 32 bits: the tables and the bounds of
  // SmallTermsHold keep every product below 2^31.
  int32_t SmallMinutiaTerms(int32_t s, int typed, MinutiaAttributes lf, MinutiaAttributes ls,
                            MinutiaAttributes qf, MinutiaAttributes qs, bool& ruled_out) const {
    const MinutiaTermTables& terms = b_.terms;
    s += (terms.type_weighted[s] - s) & -typed;
    if (p_.use_curvature != 0 && lf.Curvature() != kNoAngle && ls.Curvature() != kNoAngle &&
        qf.Curvature() != kNoAngle && qs.Curvature() != kNoAngle) {
      const int32_t c1 = terms.curvature[std::abs(lf.Curvature() - qf.Curvature())];
      const int32_t c2 = terms.curvature[std::abs(ls.Curvature() - qs.Curvature())];
      s = c1 * c2 * s / (p_.curvature_tolerance * p_.curvature_tolerance);
      ruled_out |= s == 0;
    }
    if (p_.use_quality != 0 && lf.Quality() != kNoAngle && ls.Quality() != kNoAngle &&
        qf.Quality() != kNoAngle && qs.Quality() != kNoAngle) {
      const int32_t kept = terms.quality_kept[std::abs(lf.Quality() - qf.Quality()) +
                                              std::abs(ls.Quality() - qs.Quality())];
      s = s * kept / p_.quality_range;
      ruled_out |= s == 0;
    }
    return s;
  }

  // Whether the minutia terms may come from the tables in 32 bits: geometric scores up to 255,
  // a type weight of 4 at most (scores up to 1020 then), curvature and quality tolerances that
  // keep c1 c2 s and s kept below 2^31. Builds the tables for the parameters when they hold.
  bool SmallTermsHold() {
    const int32_t largest_score = limited_ ? gx_ : 30;  // 20 + 10 + 10 - 10 without X
    if (largest_score > MinutiaTermTables::kLargestScore || p_.type_factor < 0 ||
        p_.type_factor > 4000 || p_.curvature_tolerance < 1 || p_.curvature_tolerance > 255 ||
        p_.quality_range < 1 || p_.quality_range > 65535 || p_.quality_allowance < -65535 ||
        p_.quality_allowance > 65535) {
      return false;
    }
    MinutiaTermTables& terms = b_.terms;
    if (terms.built && terms.type_factor == p_.type_factor &&
        terms.curvature_tolerance == p_.curvature_tolerance &&
        terms.quality_allowance == p_.quality_allowance &&
        terms.quality_range == p_.quality_range) {
      return true;
    }
    for (int s = 0; s <= MinutiaTermTables::kLargestScore; ++s) {
      terms.type_weighted[s] = (p_.type_factor * s + 500) / 1000;
    }
    for (int d = 0; d < 256; ++d) terms.curvature[d] = std::max(p_.curvature_tolerance - d, 0);
    for (int d = 0; d <= 2 * 254; ++d) {
      terms.quality_kept[d] = std::max(p_.quality_range - std::max(d - p_.quality_allowance, 0), 0);
    }
    terms.type_factor = p_.type_factor;
    terms.curvature_tolerance = p_.curvature_tolerance;
    terms.quality_allowance = p_.quality_allowance;
    terms.quality_range = p_.quality_range;
    terms.built = true;
    return true;
  }

  int ChooseRotation() {
    // Sums over the 9 bins around each rotation, from the histogram continued circularly.
    int32_t circular[kFullTurn + 8];
    std::copy(b_.rotation_histogram + kFullTurn - 4, b_.rotation_histogram + kFullTurn, circular);
    std::copy(b_.rotation_histogram, b_.rotation_histogram + kFullTurn, circular + 4);
    std::copy(b_.rotation_histogram, b_.rotation_histogram + 4, circular + kFullTurn + 4);
    // Each window's sum as the difference of two prefix sums, in the wrapping 32-bit
    // arithmetic of a running sum, so that the windows do not wait on each other.
    uint32_t prefix[kFullTurn + 9];
    prefix[0] = 0;
    for (int k = 0; k < kFullTurn + 8; ++k) {
      prefix[k + 1] = prefix[k] + static_cast<uint32_t>(circular[k]);
    }
    int32_t smoothed[kFullTurn];
    for (int k = 0; k < kFullTurn; ++k) {
      smoothed[k] = static_cast<int32_t>(prefix[k + 9] - prefix[k]);
    }
    // The first window with the largest sum among window 0 and the allowed ones: the largest
    // sum first, then the first window that has it (a window not allowed counts as the least
    // sum, which window 0 reaches too).
    int32_t eligible[kFullTurn];
    eligible[0] = smoothed[0];
    for (int k = 1; k < kFullTurn; ++k) {
      eligible[k] = in_.allowed_rotation[k] != 0 ? smoothed[k] : INT32_MIN;
    }
    int32_t window_sum = eligible[0];
    for (int k = 1; k < kFullTurn; ++k) window_sum = std::max(window_sum, eligible[k]);
    int window = 0;
    while (eligible[window] != window_sum) ++window;
    // The window with most votes holds the peak anywhere among its 9 bins (an isolated peak
    // gives 9 equal sums); the rotation is its strongest allowed bin.
    int d = window;
    for (int o = -4; o <= 4; ++o) {
      const int k = Wrap(window + o, kFullTurn);
      if ((k == 0 || in_.allowed_rotation[k]) &&
          b_.rotation_histogram[k] > b_.rotation_histogram[d]) {
        d = k;
      }
    }
    if (limited_) {
      // Half of the largest smoothed sum, which is the best window's, not the peak bin's.
      const int32_t half = smoothed[window] / 2;
      int64_t weight = 0, moment = 0;
      for (int k = 0; k <= 20; ++k) {
        const int32_t w = smoothed[Wrap(d - 10 + k, kFullTurn)];
        if (w > 20 && w > half) {
          weight += w - half;
          moment += static_cast<int64_t>(w - half) * k;
        }
      }
      if (weight > 0)
        d = Wrap(d - 10 + static_cast<int>((moment * 100 / weight + 50) / 100), kFullTurn);
    }
    return d;
  }

  void AlignRotation(int d) {
    const int32_t cx = in_.candidate_table->centre_x;
    const int32_t cy = in_.candidate_table->centre_y;
    for (int k = 0; k < candidate_.minutia_count; ++k) {
      Minutia& m = candidate_.minutiae[k];
      RotatePoint(m.x, m.y, d, cx, cy);
      m.direction = static_cast<uint8_t>((m.direction + d) % kFullTurn);
    }
    for (int k = 0; k < candidate_.singular_point_count; ++k) {
      SingularPoint& sp = candidate_.singular_points[k];
      RotatePoint(sp.x, sp.y, d, cx, cy);
      // A point without a direction keeps none.
      if (sp.direction != kNoAngle)
        sp.direction = static_cast<uint8_t>((sp.direction + d) % kFullTurn);
    }
    if (NeedOrientations()) RotateOrientations(candidate_, d, cx, cy, b_.grid);
    if (details_ != nullptr) details_->rotation = d;
  }

  bool NeedOrientations() const { return p_.use_orientations != 0 || full_details_; }

  // Votes of the pair matches for the translation; returns the sum over the runs of one
  // probe pair of their best consistent score.
  int64_t VoteTranslations() {
    // Only the bins the previous vote touched can be non-zero.
    for (int k = b_.dirty_low_x; k <= b_.dirty_high_x; ++k) b_.x_histogram[k] = 0;
    for (int k = b_.dirty_low_y; k <= b_.dirty_high_y; ++k) b_.y_histogram[k] = 0;
    low_x_ = low_y_ = kHistogramSize;
    high_x_ = high_y_ = -1;
    size_t kept = 0;
    for (size_t k = 0; k < b_.matches.size(); ++k) {
      const PairMatch& m = b_.matches[k];
      const Pair& l = probe_pairs_[m.probe_pair];
      const CandidatePair& q = candidate_pairs_[m.candidate_pair];
      const Minutia& qf = candidate_.minutiae[q.first];
      // The candidate's axis turned by d: its rel1 plus the rotated direction of its first
      // minutia.
      int axis = std::abs(l.axis - (q.rel1 + qf.direction) % kHalfTurn);
      if (axis > kHalfTurn / 2) axis = kHalfTurn - axis;
      bool consistent = axis <= f_;
      if (consistent) {
        const Minutia& lf = probe_.minutiae[l.first];
        const Minutia& ls = probe_.minutiae[l.second];
        const Minutia& qs = candidate_.minutiae[q.second];
        const int32_t tx1 = lf.x - qf.x, tx2 = ls.x - qs.x;
        const int32_t ty1 = lf.y - qf.y, ty2 = ls.y - qs.y;
        consistent = std::abs(tx1 - tx2) <= e_ && std::abs(ty1 - ty2) <= e_ &&
                     std::abs(tx1) < kHistogramOrigin && std::abs(tx2) < kHistogramOrigin &&
                     std::abs(ty1) < kHistogramOrigin && std::abs(ty2) < kHistogramOrigin;
        if (consistent) {
          const int bx = (tx1 + tx2) / 2 + kHistogramOrigin;
          const int by = (ty1 + ty2) / 2 + kHistogramOrigin;
          b_.x_histogram[bx] += m.score;
          b_.y_histogram[by] += m.score;
          low_x_ = std::min(low_x_, bx);
          high_x_ = std::max(high_x_, bx);
          low_y_ = std::min(low_y_, by);
          high_y_ = std::max(high_y_, by);
        }
      }
      if (consistent || limited_) b_.matches[kept++] = m;
    }
    b_.matches.resize(kept);
    b_.dirty_low_x = low_x_;
    b_.dirty_high_x = high_x_;
    b_.dirty_low_y = low_y_;
    b_.dirty_high_y = high_y_;
    return BestPerProbePair(b_.matches);
  }

  static int64_t BestPerProbePair(const std::vector<PairMatch>& matches) {
    int64_t sum = 0;
    for (size_t k = 0; k < matches.size();) {
      int32_t best = matches[k].score;
      size_t next = k + 1;
      while (next < matches.size() && matches[next].probe_pair == matches[k].probe_pair) {
        best = std::max(best, matches[next].score);
        ++next;
      }
      sum += best;
      k = next;
    }
    return sum;
  }

  // The translation of one histogram: the peak of its windowed sums.
  int32_t FindShift(const int32_t* histogram, int low, int high) {
    if (low > high) return 0;
    const int start = std::max(limited_ ? low - 10 : low, kFirstShiftBin);
    const int end = std::min(limited_ ? high + 9 : high, kLastShiftBin);
    if (start > end) return 0;
    const int before = 5;
    const int after = limited_ ? 4 : 5;
    // The sum of the window [i - before, i + after] within [start, end].
    auto window_sum = [&](int i) {
      uint32_t sum = 0;
      for (int k = std::max(i - before, start); k <= std::min(i + after, end); ++k) {
        sum += static_cast<uint32_t>(histogram[k]);
      }
      return static_cast<int32_t>(sum);
    };
    int32_t best_value = 0;
    int best = -1;
    // The window [i - before, i + after] within [start, end], summed as it slides.
    uint32_t running = 0;
    for (int k = start; k <= std::min(start + after, end); ++k) {
      running += static_cast<uint32_t>(histogram[k]);
    }
    for (int i = start; i <= end; ++i) {
      if (i > start) {
        if (i + after <= end) running += static_cast<uint32_t>(histogram[i + after]);
        if (i - before - 1 >= start) running -= static_cast<uint32_t>(histogram[i - before - 1]);
      }
      const int32_t sum = static_cast<int32_t>(running);
      if (sum > best_value) {
        best_value = sum;
        best = i;
      }
    }
    if (best < 0) return 0;
    // As with the rotation: the peak is the strongest bin of the best window.
    int peak = best;
    for (int k = std::max(best - before, start); k <= std::min(best + after, end); ++k) {
      if (histogram[k] > histogram[peak]) peak = k;
    }
    best = peak;
    if (!limited_) return best - kHistogramOrigin;
    int64_t weight = 0, moment = 0;
    for (int k = std::max(best - 10, start); k <= std::min(best + 9, end); ++k) {
      const int32_t smoothed = window_sum(k);
      if (3 * static_cast<int64_t>(smoothed) > 2 * static_cast<int64_t>(best_value)) {
        weight += smoothed;
        moment += static_cast<int64_t>(smoothed) * k;
      }
    }
    return weight > 0 ? static_cast<int32_t>(moment / weight) - kHistogramOrigin : 0;
  }

  void AlignTranslation() {
    const int32_t dx = FindShift(b_.x_histogram, low_x_, high_x_);
    const int32_t dy = FindShift(b_.y_histogram, low_y_, high_y_);
    for (int k = 0; k < candidate_.minutia_count; ++k) {
      candidate_.minutiae[k].x += dx;
      candidate_.minutiae[k].y += dy;
    }
    for (int k = 0; k < candidate_.singular_point_count; ++k) {
      candidate_.singular_points[k].x += dx;
      candidate_.singular_points[k].y += dy;
    }
    if (NeedOrientations()) ShiftOrientations(candidate_, dx, dy, b_.grid);
    if (details_ != nullptr) {
      details_->dx = dx;
      details_->dy = dy;
    }
    if (observer_ != nullptr) {
      observer_->OnTranslation({b_.x_histogram, b_.y_histogram, low_x_, high_x_, low_y_, high_y_,
                                kHistogramOrigin, dx, dy});
    }
  }

  void FilterConsistent() {
    size_t kept = 0;
    for (const PairMatch& m : b_.matches) {
      const Pair& l = probe_pairs_[m.probe_pair];
      const CandidatePair& q = candidate_pairs_[m.candidate_pair];
      const Minutia& lf = probe_.minutiae[l.first];
      const Minutia& ls = probe_.minutiae[l.second];
      const Minutia& qf = candidate_.minutiae[q.first];
      const Minutia& qs = candidate_.minutiae[q.second];
      if (std::abs(lf.x - qf.x) <= e_ && std::abs(lf.y - qf.y) <= e_ &&
          std::abs(ls.x - qs.x) <= e_ && std::abs(ls.y - qs.y) <= e_) {
        b_.matches[kept++] = m;
      }
    }
    b_.matches.resize(kept);
  }

  int64_t ApplyOrientationFactor(int64_t s) {
    if (!NeedOrientations()) return s;
    int64_t sv = 0, n = 1;
    CompareOrientations(probe_, candidate_, &sv, &n);
    if (full_details_) details_->orientation_similarity = ClampToInt32(sv * 1000 / n);
    return p_.use_orientations != 0 ? s * sv / n : s;
  }

  int64_t ApplyGFactor(int64_t s) {
    if (p_.use_g == 0 && !full_details_) return s;
    const int m = std::abs(probe_.g - candidate_.g);
    if (full_details_) details_->g_difference = m;
    if (p_.use_g != 0 && m > 14) s = s * (255 - m) / 255;
    return s;
  }

  const CoreInput& in_;
  const FeaturesData& probe_;
  FeaturesData& candidate_;
  const std::vector<Pair>& probe_pairs_;
  const std::vector<CandidatePair>& candidate_pairs_;
  const int32_t t_;
  const MatchingParams& p_;
  CoreBuffers& b_;
  MatchDetails* details_;
  MatchObserver* const observer_;
  const bool limited_;
  const int e_;  // E' and F': the tolerances, one stricter in limited mode
  const int f_;
  const bool full_details_;
  const int gx_;              // the limited mode's score of a perfect pair match
  bool small_terms_ = false;  // the minutia terms come from the tables
  int64_t a_factor_ = 1000;
  int64_t b_factor_ = 1000;
  int low_x_ = 0, high_x_ = -1, low_y_ = 0, high_y_ = -1;
};

}  // namespace

int32_t RunMatchCore(const CoreInput& input, int32_t threshold, const MatchingParams& params,
                     CoreBuffers& buffers, MatchDetails* details) {
  return Pass(input, threshold, params, buffers, details).Run();
}

}  // namespace dactyra
