#include "extract/minutiae.h"

#include "common/features_record.h"
#include "common/tables.h"
#include "extract/orientation_image.h"
#include "extract/skeleton_geometry.h"

namespace dactyra {

namespace {

constexpr int kBranchPrefix = 3;  // steps a branch takes whatever the crossing number

// Working copy of the skeleton and the trace buffers, reused for every minutia.
struct DetectionWork {
  Image skeleton;
  std::vector<PixelPoint> traced;
};

int EndingDirection(DetectionWork& work, int x, int y, const ExtractionParams& params) {
  const int steps = TraceRidgeEnd(work.skeleton, x, y, params.direction_trace_length, work.traced);
  const PixelPoint last = work.traced.back();
  RestoreRidge(work.skeleton, work.traced);
  if (steps < params.ending_minimal_trace) return kNoAngle;
  return Direction(x, y, last.x, last.y);
}

// The circular mean of two directions.
int MeanDirection(int a, int b) {
  const int difference = a > b ? a - b : b - a;
  if (difference <= kHalfTurn) return (a + b) / 2;
  return ((a > b ? a : b) + (kFullTurn - difference) / 2) % kFullTurn;
}

int BifurcationDirection(DetectionWork& work, int x, int y, const ExtractionParams& params) {
  Image& skeleton = work.skeleton;
  std::vector<PixelPoint>& traced = work.traced;
  traced.clear();
  traced.push_back({x, y});
  skeleton.at(x, y) = kWhite;

  int directions[3];
  bool complete = true;
  for (int branch = 0; branch < 3 && complete; ++branch) {
    PixelPoint current{x, y};
    BranchSideGuard sides;
    int steps = 0;
    while (steps < params.direction_trace_length) {
      if (steps >= kBranchPrefix && CrossingNumber(skeleton, current.x, current.y) != 1) break;
      PixelPoint next;
      if (!NextRidgePixel(skeleton, current.x, current.y, &next)) break;
      if (steps == 0) sides.Whiten(skeleton, {x, y}, next);
      current = next;
      traced.push_back(current);
      skeleton.at(current.x, current.y) = kWhite;
      ++steps;
      if (steps == 2) sides.Restore(skeleton);
    }
    sides.Restore(skeleton);
    if (steps < params.bifurcation_minimal_branch) {
      complete = false;
    } else {
      directions[branch] = Direction(x, y, current.x, current.y);
    }
  }
  RestoreRidge(skeleton, traced);
  if (!complete) return kNoAngle;

  const int a12 = AngleBetween(directions[1], directions[2]);
  const int a01 = AngleBetween(directions[0], directions[1]);
  const int a02 = AngleBetween(directions[0], directions[2]);
  int first = directions[1];
  int second = directions[2];
  int smallest = a12;
  if (a01 < smallest) {
    smallest = a01;
    first = directions[0];
    second = directions[1];
  }
  if (a02 < smallest) {
    smallest = a02;
    first = directions[0];
    second = directions[2];
  }
  int largest = a12 > a01 ? a12 : a01;
  if (a02 > largest) largest = a02;
  if (smallest == 0 || largest < 60) return kNoAngle;
  return MeanDirection(first, second);
}

uint8_t CurvatureByte(const Image& s, int x, int y, int radius) {
  const int centre = OrientationOf(s.at(x, y));
  if (centre >= kHalfTurn) return 0;
  const int x0 = x - radius < 0 ? 0 : x - radius;
  const int y0 = y - radius < 0 ? 0 : y - radius;
  const int x1 = x + radius >= s.width() ? s.width() - 1 : x + radius;
  const int y1 = y + radius >= s.height() ? s.height() - 1 : y + radius;
  int sum = 0;
  int count = 0;
  for (int j = y0; j <= y1; ++j) {
    const uint8_t* row = s.row(j);
    for (int i = x0; i <= x1; ++i) {
      if (row[i] >= kHalfTurn) continue;
      sum += OrientationAngle(centre, row[i]);
      ++count;
    }
  }
  if (count == 0) return 0;
  return static_cast<uint8_t>(sum * 255 / (count * 60));
}

}  // namespace

void DetectMinutiae(const Image& skeleton, const Image& s, const ExtractionParams& params,
                    std::vector<Minutia>& minutiae) {
  minutiae.clear();
  DetectionWork work;
  work.skeleton = skeleton;
  const int width = skeleton.width();
  const int height = skeleton.height();
  for (int y = 2; y <= height - 3; ++y) {
    const uint8_t* row = skeleton.row(y);
    const uint8_t* mask = s.row(y);
    for (int x = 2; x <= width - 3; ++x) {
      if (row[x] != kRidge || IsBackground(mask[x])) continue;
      const int crossing = CrossingNumber(skeleton, x, y);
      Minutia minutia;
      if (crossing == 1) {
        minutia.type = DACTYRA_MINUTIA_ENDING;
        minutia.direction = static_cast<uint8_t>(EndingDirection(work, x, y, params));
      } else if (crossing == 3) {
        minutia.type = DACTYRA_MINUTIA_BIFURCATION;
        minutia.direction = static_cast<uint8_t>(BifurcationDirection(work, x, y, params));
      } else {
        continue;
      }
      minutia.x = x;
      minutia.y = y;
      minutia.curvature =
          params.compute_curvature ? CurvatureByte(s, x, y, params.curvature_window) : 255;
      minutia.quality = 255;
      minutiae.push_back(minutia);
      if (static_cast<int>(minutiae.size()) == kMinutiaCapacity) return;
    }
  }
}

}  // namespace dactyra
