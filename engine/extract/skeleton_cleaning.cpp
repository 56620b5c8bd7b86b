#include <utility>

#include "common/tables.h"
#include "extract/orientation_image.h"
#include "extract/skeleton_geometry.h"
#include "extract/skeleton_repair.h"

namespace dactyra {

namespace {

constexpr int kInnerMargin = 21;  // bifurcations closer to the border are left alone
constexpr int kTraceMargin = 2;   // branch traces stop this close to the border
constexpr int kFreeSteps = 2;     // steps taken before the crossing number is looked at

enum class BranchEnd { kFree, kMeets, kCrossing, kLong };

// One branch of a bifurcation: pixels[0] is the bifurcation itself.
struct Branch {
  std::vector<PixelPoint> pixels;
  BranchEnd end = BranchEnd::kFree;
  int direction = 0;

  int length() const { return static_cast<int>(pixels.size()); }
  PixelPoint last() const { return pixels.back(); }
};

// A bifurcation with the branches traced from it.
struct Fork {
  PixelPoint centre{0, 0};
  Branch branches[3];
  int count = 0;
};

// Records every pixel change so that a repair that turns out impossible can be undone.
class PixelLog {
 public:
  void Clear() { changes_.clear(); }
  void Set(Image& image, PixelPoint p, uint8_t value) {
    uint8_t& pixel = image.at(p.x, p.y);
    if (pixel == value) return;
    changes_.push_back({p, pixel});
    pixel = value;
  }
  void Undo(Image& image) {
    for (size_t i = changes_.size(); i-- > 0;) {
      image.at(changes_[i].first.x, changes_[i].first.y) = changes_[i].second;
    }
    changes_.clear();
  }

 private:
  std::vector<std::pair<PixelPoint, uint8_t>> changes_;
};

class SkeletonCleaner {
 public:
  SkeletonCleaner(Image& skeleton, const ExtractionParams& params)
      : skeleton_(skeleton), params_(params), owner_(skeleton.width(), skeleton.height(), 0) {}

  void CleanAt(PixelPoint b);

 private:
  void TraceFork(PixelPoint centre, Fork& fork);
  void TraceBranch(const Fork& fork, int index, Branch& branch);
  void RestoreFork(const Fork& fork);
  int AnglePattern(const Fork& fork) const;
  int ConnectingBranch(const Fork& far, const Branch& bridge) const;
  bool MergeTriangle(const Fork& near, int bridge, const Fork& far, int far_bridge);
  void EraseInterior(const Branch& branch);
  void ThinJoints(const std::vector<PixelPoint>& drawn);

  Image& skeleton_;
  const ExtractionParams& params_;
  // Which branch (1..3) of the fork being traced owns a pixel beyond its first two; 0 = none.
  Image owner_;
  Fork near_;
  Fork far_;
  PixelLog log_;
  std::vector<PixelPoint> line_;
  std::vector<PixelPoint> drawn_;
};

void SkeletonCleaner::TraceBranch(const Fork& fork, int index, Branch& branch) {
  const int width = skeleton_.width();
  const int height = skeleton_.height();
  const uint8_t own_label = static_cast<uint8_t>(index + 1);
  BranchSideGuard sides;
  sides.Whiten(skeleton_, fork.centre, branch.pixels[1]);
  PixelPoint current = branch.pixels[1];
  skeleton_.at(current.x, current.y) = kWhite;
  int steps = 1;
  for (;;) {
    if (steps == kFreeSteps) sides.Restore(skeleton_);
    if (current.x < kTraceMargin || current.y < kTraceMargin || current.x >= width - kTraceMargin ||
        current.y >= height - kTraceMargin) {
      branch.end = BranchEnd::kFree;
      break;
    }
    // The next pixel is the first neighbour in trace order that is still a ridge pixel or
    // belongs to an earlier branch of this fork; stepping onto an earlier branch closes a
    // loop, whatever the crossing number here.
    PixelPoint next{0, 0};
    bool found = false;
    bool met = false;
    for (int i = 0; i < 8; ++i) {
      const int nx = current.x + kTraceDx[i];
      const int ny = current.y + kTraceDy[i];
      if (skeleton_.at(nx, ny) == kRidge) {
        next = {nx, ny};
        found = true;
        break;
      }
      const uint8_t label = owner_.at(nx, ny);
      if (label != 0 && label != own_label) {
        next = {nx, ny};
        found = met = true;
        break;
      }
    }
    if (met) {
      current = next;
      branch.pixels.push_back(current);
      branch.end = BranchEnd::kMeets;
      break;
    }
    if (steps >= kFreeSteps) {
      const int crossing = CrossingNumber(skeleton_, current.x, current.y);
      if (crossing != 1) {
        branch.end = crossing == 0   ? BranchEnd::kFree
                     : crossing == 2 ? BranchEnd::kMeets
                                     : BranchEnd::kCrossing;
        break;
      }
    }
    if (steps >= params_.clean_branch_steps) {
      branch.end = BranchEnd::kLong;
      break;
    }
    if (!found) {
      branch.end = BranchEnd::kFree;
      break;
    }
    current = next;
    branch.pixels.push_back(current);
    skeleton_.at(current.x, current.y) = kWhite;
    ++steps;
  }
  sides.Restore(skeleton_);
  for (int k = 2; k < branch.length(); ++k) {
    uint8_t& label = owner_.at(branch.pixels[k].x, branch.pixels[k].y);
    if (label == 0) label = own_label;
  }
  branch.direction = Direction(fork.centre.x, fork.centre.y, current.x, current.y);
}

// Traces up to three branches of the bifurcation at centre; they stay white until
// RestoreFork.
void SkeletonCleaner::TraceFork(PixelPoint centre, Fork& fork) {
  fork.centre = centre;
  fork.count = 0;
  skeleton_.at(centre.x, centre.y) = kWhite;
  for (int index = 0; index < 3; ++index) {
    PixelPoint first;
    if (!NextRidgePixel(skeleton_, centre.x, centre.y, &first)) break;
    if (CrossingNumber(skeleton_, first.x, first.y) == 0) break;
    Branch& branch = fork.branches[index];
    branch.pixels.clear();
    branch.pixels.push_back(centre);
    branch.pixels.push_back(first);
    TraceBranch(fork, index, branch);
    ++fork.count;
  }
  for (int index = 0; index < fork.count; ++index) {
    for (const PixelPoint& p : fork.branches[index].pixels) owner_.at(p.x, p.y) = 0;
  }
}

void SkeletonCleaner::RestoreFork(const Fork& fork) {
  skeleton_.at(fork.centre.x, fork.centre.y) = kRidge;
  for (int index = 0; index < fork.count; ++index) {
    RestoreRidge(skeleton_, fork.branches[index].pixels);
  }
}

// 1: a clean T (one straight ridge, the third branch across it); 2: a looser T; -1: any
// other shape.
int SkeletonCleaner::AnglePattern(const Fork& fork) const {
  int angles[3] = {
      AngleBetween(fork.branches[0].direction, fork.branches[1].direction),
      AngleBetween(fork.branches[0].direction, fork.branches[2].direction),
      AngleBetween(fork.branches[1].direction, fork.branches[2].direction),
  };
  int largest = 0;
  for (int i = 1; i < 3; ++i) {
    if (angles[i] > angles[largest]) largest = i;
  }
  const int m = angles[largest];
  const int m1 = angles[(largest + 1) % 3];
  const int m2 = angles[(largest + 2) % 3];
  if (m > params_.clean_y_widest && m1 > params_.clean_y_narrow_min &&
      m1 < params_.clean_y_narrow_max && m2 > params_.clean_y_narrow_min &&
      m2 < params_.clean_y_narrow_max) {
    return 1;
  }
  if (m <= params_.clean_bridge_widest) return -1;
  if (m1 > params_.clean_bridge_narrow_min && m1 < params_.clean_bridge_widest &&
      m2 > params_.clean_bridge_narrow_min && m2 < params_.clean_bridge_widest) {
    return 2;
  }
  return -1;
}

// The branch of far that runs back along bridge (a branch of the near fork ending at far's
// centre), or -1.
int SkeletonCleaner::ConnectingBranch(const Fork& far, const Branch& bridge) const {
  const PixelPoint before_far = bridge.pixels[bridge.length() - 2];
  for (int i = 0; i < 3; ++i) {
    if (far.branches[i].pixels[1] == before_far) return i;
  }
  for (int i = 0; i < 3; ++i) {
    if (far.branches[i].last() == bridge.pixels[0]) return i;
  }
  return -1;
}

void SkeletonCleaner::EraseInterior(const Branch& branch) {
  for (int k = 1; k + 1 < branch.length(); ++k) {
    skeleton_.at(branch.pixels[k].x, branch.pixels[k].y) = kWhite;
  }
}

// Deletes drawn pixels that a straight-line join left redundant (an 8-connected run of at
// least two neighbours around them), so the joint stays one pixel wide.
void SkeletonCleaner::ThinJoints(const std::vector<PixelPoint>& drawn) {
  for (const PixelPoint& p : drawn) {
    if (skeleton_.at(p.x, p.y) != kRidge) continue;
    int neighbours = 0;
    for (int i = 0; i < 8; ++i) {
      neighbours += skeleton_.at(p.x + kRoundDx[i], p.y + kRoundDy[i]) == kRidge;
    }
    if (neighbours >= 2 && CrossingNumber(skeleton_, p.x, p.y) == 1) {
      skeleton_.at(p.x, p.y) = kWhite;
    }
  }
}

// Three bifurcations close together (near, far and a third one at the end of another of
// near's branches, reached from far too): their connecting branches are replaced by one
// bifurcation at the centroid of the three.
bool SkeletonCleaner::MergeTriangle(const Fork& near, int bridge, const Fork& far, int far_bridge) {
  for (int j = 0; j < 3; ++j) {
    if (j == bridge) continue;
    const PixelPoint third = near.branches[j].last();
    if (third == near.centre || third == far.centre) continue;
    int p = -1;
    for (int i = 0; i < 3; ++i) {
      if (i != far_bridge && far.branches[i].last() == third) p = i;
    }
    if (p < 0) continue;
    const int near_outer = 3 - bridge - j;
    const int far_outer = 3 - far_bridge - p;
    if (far_outer < 0 || far_outer > 2 || far_outer == p || far_outer == far_bridge) continue;

    log_.Clear();
    for (const PixelPoint& q : near.branches[bridge].pixels) log_.Set(skeleton_, q, kWhite);
    for (const PixelPoint& q : near.branches[j].pixels) log_.Set(skeleton_, q, kWhite);
    for (const PixelPoint& q : far.branches[p].pixels) log_.Set(skeleton_, q, kWhite);
    PixelPoint outer[3] = {near.branches[near_outer].pixels[1], far.branches[far_outer].pixels[1],
                           third};
    if (!NextRidgePixel(skeleton_, third.x, third.y, &outer[2])) {
      log_.Undo(skeleton_);
      continue;
    }
    const PixelPoint centroid{(near.centre.x + far.centre.x + third.x) / 3,
                              (near.centre.y + far.centre.y + third.y) / 3};
    drawn_.clear();
    for (const PixelPoint& o : outer) {
      DigitalLine(o, centroid, line_);
      for (const PixelPoint& q : line_) {
        log_.Set(skeleton_, q, kRidge);
        if (q != o && q != centroid) drawn_.push_back(q);
      }
    }
    ThinJoints(drawn_);
    return true;
  }
  return false;
}

void SkeletonCleaner::CleanAt(PixelPoint b) {
  TraceFork(b, near_);
  if (near_.count < 3) {
    RestoreFork(near_);
    return;
  }
  bool meets = false;
  for (const Branch& branch : near_.branches) meets = meets || branch.end == BranchEnd::kMeets;
  if (!meets) {
    RestoreFork(near_);
    return;
  }
  RestoreFork(near_);

  // A small loop: two branches end at the same pixel; the longer side goes.
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      const Branch& a = near_.branches[i];
      const Branch& c = near_.branches[j];
      if (a.last() != c.last()) continue;
      EraseInterior(a.length() >= c.length() ? a : c);
      return;
    }
  }

  int short_branches = 0;
  for (const Branch& branch : near_.branches)
    short_branches += branch.length() <= params_.clean_short_branch;
  for (int i = 0; i < 3; ++i) {
    const Branch& bridge = near_.branches[i];
    if (bridge.end != BranchEnd::kMeets) continue;
    TraceFork(bridge.last(), far_);
    RestoreFork(far_);
    if (far_.count < 3) return;
    const int far_bridge = ConnectingBranch(far_, bridge);
    if (short_branches >= 2 && far_bridge >= 0 && MergeTriangle(near_, i, far_, far_bridge)) {
      return;
    }
    if (bridge.length() < params_.clean_bridge_length && AnglePattern(near_) == 2 &&
        AnglePattern(far_) == 2) {
      EraseInterior(bridge);
      return;
    }
    if (far_bridge >= 0 && bridge.length() <= params_.clean_short_bridge) {
      const int n1 = (i + 1) % 3;
      const int n2 = (i + 2) % 3;
      const int f1 = (far_bridge + 1) % 3;
      const int f2 = (far_bridge + 2) % 3;
      if (AngleBetween(near_.branches[n1].direction, near_.branches[n2].direction) <=
              params_.clean_bridge_angle &&
          AngleBetween(far_.branches[f1].direction, far_.branches[f2].direction) <=
              params_.clean_bridge_angle) {
        EraseInterior(bridge);
        return;
      }
    }
  }
}

}  // namespace

void CleanSkeleton(Image& skeleton, const Image& s, const ExtractionParams& params) {
  const int width = skeleton.width();
  const int height = skeleton.height();
  if (width <= 2 * kInnerMargin || height <= 2 * kInnerMargin) return;
  SkeletonCleaner cleaner(skeleton, params);
  for (int y = kInnerMargin; y <= height - 1 - kInnerMargin; ++y) {
    for (int x = kInnerMargin; x <= width - 1 - kInnerMargin; ++x) {
      if (skeleton.at(x, y) != kRidge || IsBackground(s.at(x, y))) continue;
      if (CrossingNumber(skeleton, x, y) != 3) continue;
      cleaner.CleanAt({x, y});
    }
  }
}

}  // namespace dactyra
