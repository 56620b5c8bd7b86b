// Generalization: fuses three records of one finger into one record holding the minutiae
// confirmed by at least two impressions, averaged in the frame of the best-connected one.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "match/generalizer.h"
#include "match/matcher.h"
#include "match/workspace.h"

namespace dactyra {

Minutia MeanOfMinutiae(const Minutia* const* members, int n) {
  int64_t x = 0, y = 0;
  int curvature = 0, quality = 0, endings = 0, bifurcations = 0;
  int lowest = 255, highest = 0, sum = 0;
  for (int k = 0; k < n; ++k) {
    const Minutia& m = *members[k];
    x += m.x;
    y += m.y;
    curvature += m.curvature;
    quality += m.quality;
    endings += m.type == DACTYRA_MINUTIA_ENDING;
    bifurcations += m.type == DACTYRA_MINUTIA_BIFURCATION;
    lowest = std::min<int>(lowest, m.direction);
    highest = std::max<int>(highest, m.direction);
    sum += m.direction;
  }
  Minutia mean{};
  mean.x = static_cast<int32_t>(x / n);
  mean.y = static_cast<int32_t>(y / n);
  mean.type = bifurcations > endings
                  ? DACTYRA_MINUTIA_BIFURCATION
                  : (endings > 0 ? DACTYRA_MINUTIA_ENDING : DACTYRA_MINUTIA_UNKNOWN);
  mean.curvature = static_cast<uint8_t>(curvature / n);
  mean.quality = static_cast<uint8_t>(quality / n);
  if (highest - lowest < 120) {
    mean.direction = static_cast<uint8_t>(sum / n);
  } else {
    // Directions across 0: those of 120 and more count as negative.
    int wrapped = 0;
    for (int k = 0; k < n; ++k) {
      const int d = members[k]->direction;
      wrapped += d < 120 ? d : d - 240;
    }
    int d = wrapped / n;
    if (d < 0) d += 240;
    mean.direction = static_cast<uint8_t>(d);
  }
  return mean;
}

namespace {

// A minutia of image lo matched to a minutia of image hi (lo < hi).
struct Correspondence {
  int32_t lo;
  int32_t hi;
};

struct ImagePair {
  int lo = 0;
  int hi = 0;
  std::vector<Correspondence> clean;
  std::vector<Correspondence> ambiguous;

  int32_t MinutiaOf(const Correspondence& c, int image) const { return image == lo ? c.lo : c.hi; }
};

// The correspondences one directed matching found, as (minutia of lo, minutia of hi).
std::vector<Correspondence> Correspondences(const MatchDetails& details, bool probe_is_lo) {
  std::vector<Correspondence> list;
  const int32_t n = std::min(details.pair_count, DACTYRA_MATCH_MAX_PAIRS);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t p = details.probe_indices[k];
    const int32_t c = details.candidate_indices[k];
    list.push_back(probe_is_lo ? Correspondence{p, c} : Correspondence{c, p});
  }
  return list;
}

bool SameCorrespondence(const Correspondence& a, const Correspondence& b) {
  return a.lo == b.lo && a.hi == b.hi;
}

// Union of both directions, split into one-to-one (clean) and shared (ambiguous) ones.
void Symmetrize(const std::vector<Correspondence>& forward,
                const std::vector<Correspondence>& backward, ImagePair& pair) {
  std::vector<Correspondence> all = backward;
  for (const Correspondence& c : forward) {
    const bool known = std::any_of(backward.begin(), backward.end(), [&](const Correspondence& b) {
      return SameCorrespondence(b, c);
    });
    if (!known) all.push_back(c);
  }
  // A correspondence sharing a minutia with another one is ambiguous; so is, transitively,
  // everything linked to it, which already shares a minutia itself.
  for (const Correspondence& c : all) {
    int shared = 0;
    for (const Correspondence& other : all) shared += other.lo == c.lo || other.hi == c.hi;
    (shared > 1 ? pair.ambiguous : pair.clean).push_back(c);
  }
}

// Moves to target's ambiguous list every clean correspondence of target whose minutia of
// image uses a minutia of image that is ambiguous in source. Returns whether any moved.
bool Spread(const ImagePair& source, int image, ImagePair& target) {
  bool moved = false;
  for (size_t k = 0; k < target.clean.size();) {
    const int32_t m = target.MinutiaOf(target.clean[k], image);
    const bool hit =
        std::any_of(source.ambiguous.begin(), source.ambiguous.end(),
                    [&](const Correspondence& c) { return source.MinutiaOf(c, image) == m; });
    if (hit) {
      target.ambiguous.push_back(target.clean[k]);
      target.clean.erase(target.clean.begin() + static_cast<std::ptrdiff_t>(k));
      moved = true;
    } else {
      ++k;
    }
  }
  return moved;
}

class Fusion {
 public:
  Fusion(const FeaturesData* const records[3]) : records_(records) {}

  int32_t Run(MatcherWorkspace& ws, int32_t threshold, int32_t max_rotation,
              const MatchingParams& params, FeaturesData* out) {
    static constexpr int kDirected[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
    MatchingParams one_pass = params;
    one_pass.second_pass = 0;
    one_pass.scale_search = 0;
    std::unique_ptr<MatchDetails> details(new MatchDetails());
    int prepared = -1;
    for (const auto& directed : kDirected) {
      const int p = directed[0];
      const int c = directed[1];
      if (p != prepared) {
        PrepareProbeData(ws, *records_[p], max_rotation, params);
        prepared = p;
      }
      CopyFeatures(*records_[c], *ws.candidate[0]);
      PrepareCandidateTable(ws, 0, ws.probe_table, one_pass);
      details->size = DACTYRA_MATCH_DETAILS_PAIRS;
      const int32_t similarity =
          RunMatchCore({ws.probe.get(), &ws.probe_table, ws.candidate[0].get(),
                        &ws.candidate_table[0], ws.allowed_rotation},
                       threshold, one_pass, *ws.core, details.get());
      if (similarity < threshold) return DACTYRA_E_FAILED;
      aligned_[p][c].reset(new FeaturesData());
      CopyFeatures(*ws.candidate[0], *aligned_[p][c]);
      found_[p][c] = Correspondences(*details, p < c);
    }
    const int lo_of[3] = {0, 0, 1};
    const int hi_of[3] = {1, 2, 2};
    for (int k = 0; k < 3; ++k) {
      pairs_[k].lo = lo_of[k];
      pairs_[k].hi = hi_of[k];
      Symmetrize(found_[lo_of[k]][hi_of[k]], found_[hi_of[k]][lo_of[k]], pairs_[k]);
    }
    const int b = ChooseBase();
    Fuse(b, out);
    return b;
  }

 private:
  ImagePair& PairOf(int i, int j) {
    const int lo = std::min(i, j), hi = std::max(i, j);
    return pairs_[lo == 0 ? hi - 1 : 2];
  }

  int ChooseBase() {
    const size_t c01 = pairs_[0].clean.size(), c02 = pairs_[1].clean.size();
    const size_t c12 = pairs_[2].clean.size();
    const size_t score[3] = {c01 + c02, c12 + c01, c02 + c12};
    int b = 0;
    for (int k = 1; k < 3; ++k) {
      if (score[k] > score[b]) b = k;
    }
    return b;
  }

  const Minutia& MinutiaOf(int image, int32_t index) const {
    return image == base_ ? records_[base_]->minutiae[index]
                          : aligned_[base_][image]->minutiae[index];
  }

  void Emit(FeaturesData* out, const Minutia& m) {
    // The record holds at most 1023 minutiae; the rest are cut off.
    if (out->minutia_count < DACTYRA_MAX_MINUTIAE) out->minutiae[out->minutia_count++] = m;
  }

  void EmitMean(FeaturesData* out, std::initializer_list<std::pair<int, int32_t>> members) {
    const Minutia* list[3];
    int n = 0;
    for (const auto& member : members) list[n++] = &MinutiaOf(member.first, member.second);
    Emit(out, MeanOfMinutiae(list, n));
  }

  void Fuse(int b, FeaturesData* out) {
    base_ = b;
    const int x = b == 0 ? 1 : 0;
    const int y = b == 2 ? 1 : 2;
    ImagePair& bx = PairOf(b, x);
    ImagePair& by = PairOf(b, y);
    ImagePair& xy = PairOf(x, y);
    for (bool moved = true; moved;) {
      moved = false;
      moved |= Spread(bx, b, by);
      moved |= Spread(bx, x, xy);
      moved |= Spread(by, b, bx);
      moved |= Spread(by, y, xy);
      moved |= Spread(xy, x, bx);
      moved |= Spread(xy, y, by);
    }

    out->minutia_count = 0;
    EmitGroups(out);

    // Clean correspondences, three-way where the base minutia has partners in both images.
    std::vector<bool> by_used(by.clean.size(), false);
    std::vector<bool> xy_used(xy.clean.size(), false);
    auto drop_xy = [&](int image, int32_t m) {
      for (size_t k = 0; k < xy.clean.size(); ++k) {
        if (!xy_used[k] && xy.MinutiaOf(xy.clean[k], image) == m) xy_used[k] = true;
      }
    };
    for (const Correspondence& c : bx.clean) {
      const int32_t mb = bx.MinutiaOf(c, b);
      const int32_t mx = bx.MinutiaOf(c, x);
      size_t k = 0;
      while (k < by.clean.size() && (by_used[k] || by.MinutiaOf(by.clean[k], b) != mb)) ++k;
      if (k < by.clean.size()) {
        by_used[k] = true;
        EmitMean(out, {{b, mb}, {x, mx}, {y, by.MinutiaOf(by.clean[k], y)}});
      } else {
        EmitMean(out, {{b, mb}, {x, mx}});
      }
      drop_xy(x, mx);
    }
    for (size_t k = 0; k < by.clean.size(); ++k) {
      if (by_used[k]) continue;
      const int32_t my = by.MinutiaOf(by.clean[k], y);
      EmitMean(out, {{b, by.MinutiaOf(by.clean[k], b)}, {y, my}});
      drop_xy(y, my);
    }
    for (size_t k = 0; k < xy.clean.size(); ++k) {
      if (xy_used[k]) continue;
      EmitMean(out, {{x, xy.MinutiaOf(xy.clean[k], x)}, {y, xy.MinutiaOf(xy.clean[k], y)}});
    }

    const FeaturesData& base = *records_[b];
    out->g = base.g;
    out->singular_point_count = base.singular_point_count;
    std::copy(base.singular_points, base.singular_points + base.singular_point_count,
              out->singular_points);
    out->orientation_width = base.orientation_width;
    out->orientation_height = base.orientation_height;
    for (int r = 0; r < base.orientation_height; ++r) {
      std::copy(base.orientations[r], base.orientations[r] + base.orientation_width,
                out->orientations[r]);
    }
  }

  // Ambiguous correspondences of all three image pairs joined into groups; each group
  // contributes the minutiae of the image with most members, unchanged.
  void EmitGroups(FeaturesData* out) {
    std::vector<int32_t> group[3];
    for (int image = 0; image < 3; ++image) group[image].assign(records_[image]->minutia_count, -1);
    int32_t groups = 0;
    for (const ImagePair& start_pair : pairs_) {
      for (const Correspondence& start : start_pair.ambiguous) {
        if (group[start_pair.lo][start.lo] >= 0) continue;
        const int32_t id = groups++;
        std::vector<std::pair<int, int32_t>> members{{start_pair.lo, start.lo}};
        group[start_pair.lo][start.lo] = id;
        for (size_t next = 0; next < members.size(); ++next) {
          const auto [image, index] = members[next];
          for (const ImagePair& pair : pairs_) {
            if (pair.lo != image && pair.hi != image) continue;
            const int other = pair.lo == image ? pair.hi : pair.lo;
            for (const Correspondence& c : pair.ambiguous) {
              if (pair.MinutiaOf(c, image) != index) continue;
              const int32_t o = pair.MinutiaOf(c, other);
              if (group[other][o] < 0) {
                group[other][o] = id;
                members.push_back({other, o});
              }
            }
          }
        }
        int count[3] = {0, 0, 0};
        for (const auto& member : members) ++count[member.first];
        int chosen = 0;
        if (count[1] > count[chosen]) chosen = 1;
        if (count[2] > count[chosen]) chosen = 2;
        std::vector<int32_t> indices;
        for (const auto& member : members) {
          if (member.first == chosen) indices.push_back(member.second);
        }
        std::sort(indices.begin(), indices.end());
        for (int32_t index : indices) Emit(out, MinutiaOf(chosen, index));
      }
    }
  }

  const FeaturesData* const* records_;
  std::unique_ptr<FeaturesData> aligned_[3][3];
  std::vector<Correspondence> found_[3][3];
  ImagePair pairs_[3];
  int base_ = 0;
};

}  // namespace

int32_t Generalize(MatcherWorkspace& workspace, const FeaturesData* const records[3],
                   int32_t threshold, int32_t max_rotation, const MatchingParams& params,
                   FeaturesData* out) {
  if (records == nullptr || out == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  for (int k = 0; k < 3; ++k) {
    if (records[k] == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  }
  out->g = 255;
  out->minutia_count = 0;
  out->singular_point_count = 0;
  out->orientation_width = 0;
  out->orientation_height = 0;
  try {
    Fusion fusion(records);
    const int32_t result = fusion.Run(workspace, threshold, max_rotation, params, out);
    if (result < 0) {
      out->minutia_count = 0;
      out->singular_point_count = 0;
      out->orientation_width = out->orientation_height = 0;
    }
    return result;
  } catch (const std::bad_alloc&) {
    return DACTYRA_E_OUT_OF_MEMORY;
  }
}

}  // namespace dactyra
