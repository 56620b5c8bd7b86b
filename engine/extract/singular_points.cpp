#include "extract/singular_points.h"

#include "common/tables.h"
#include "extract/orientation_image.h"
#include "extract/skeleton_geometry.h"

namespace dactyra {

namespace {

constexpr int kRing1Dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int kRing1Dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
constexpr int kRing2Dx[12] = {-1, 0, 1, 2, 2, 2, 1, 0, -1, -2, -2, -2};
constexpr int kRing2Dy[12] = {-2, -2, -2, -1, 0, 1, 2, 2, 2, 1, 0, -1};
constexpr int kSearchRadius = 8;  // the 17 x 17 refinement square

// Distance on the circle of kFullTurn direction units, 0..kHalfTurn.
int CircularDistance(int a, int b) {
  int d = a - b;
  if (d < 0) d = -d;
  return d > kHalfTurn ? kFullTurn - d : d;
}

// The Poincaré index of a closed ring of orientations, in half turns: 1 around a core,
// -1 around a delta, 2 around a whorl centre, 0 when the ring is ambiguous.
int RingIndex(const int* orientations, int count) {
  int previous = orientations[count - 1];
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    const int o = orientations[i];
    const int near = CircularDistance(o, previous);
    const int far = CircularDistance(o + 120, previous);
    if (near == far) return 0;
    const int chosen = near < far ? o : o + 120;
    int change = chosen - previous;
    if (change > kHalfTurn) change -= kFullTurn;
    if (change < -kHalfTurn) change += kFullTurn;
    sum += change;
    previous = chosen;
  }
  return sum / 120;
}

int CandidateType(int index) {
  switch (index) {
    case 1:
      return DACTYRA_SINGULAR_CORE;
    case 2:
      return DACTYRA_SINGULAR_WHORL;
    case -1:
      return DACTYRA_SINGULAR_DELTA;
    default:
      return DACTYRA_SINGULAR_OTHER;
  }
}

// Orientation disorder of the window of radius r around (x, y); 0 off the print.
int Disorder(const Image& s, int x, int y, int r) {
  const int centre = s.at(x, y);
  if (centre >= kHalfTurn) return 0;
  const int x0 = x - r < 0 ? 0 : x - r;
  const int y0 = y - r < 0 ? 0 : y - r;
  const int x1 = x + r >= s.width() ? s.width() - 1 : x + r;
  const int y1 = y + r >= s.height() ? s.height() - 1 : y + r;
  int sum = 0;
  for (int j = y0; j <= y1; ++j) {
    const uint8_t* row = s.row(j);
    for (int i = x0; i <= x1; ++i) {
      if (row[i] < kHalfTurn) sum += OrientationAngle(row[i], centre);
    }
  }
  return sum;
}

// The direction from the point along which the ridge orientation agrees best with the
// direction itself, sampled on a circle of radius L.
int PointDirection(const Image& s, PixelPoint point, int radius, std::vector<PixelPoint>& line) {
  const int squared = radius * radius;
  int best_mean = 0;
  int best_direction = kNoAngle;
  bool found = false;
  for (int j = point.y - radius - 1; j <= point.y + radius + 1; ++j) {
    for (int i = point.x - radius - 1; i <= point.x + radius + 1; ++i) {
      const int off = (i - point.x) * (i - point.x) + (j - point.y) * (j - point.y) - squared;
      if ((off < 0 ? -off : off) >= radius) continue;
      const int direction = Direction(point.x, point.y, i, j);
      const int orientation = direction % kHalfTurn;
      DigitalLine({i, j}, point, line);
      int sum = 0;
      int count = 0;
      for (size_t k = 0; k + 1 < line.size(); ++k) {
        const PixelPoint p = line[k];
        if (!s.Contains(p.x, p.y)) continue;
        const int o = OrientationOf(s.at(p.x, p.y));
        sum += o < 120 ? OrientationAngle(o, orientation) : 60;
        ++count;
      }
      const int mean = count > 0 ? sum / count : 60;
      if (!found || mean < best_mean) {
        found = true;
        best_mean = mean;
        best_direction = direction;
      }
    }
  }
  return best_direction;
}

}  // namespace

std::vector<SingularCandidate> FindSingularCandidates(const Grid<uint8_t>& block_orientations) {
  std::vector<SingularCandidate> candidates;
  const Grid<uint8_t>& grid = block_orientations;
  int ring1[8];
  int ring2[12];
  for (int y = 2; y < grid.height() - 2; ++y) {
    for (int x = 2; x < grid.width() - 2; ++x) {
      bool inside = true;
      for (int i = 0; i < 8 && inside; ++i) {
        ring1[i] = grid.at(x + kRing1Dx[i], y + kRing1Dy[i]);
        inside = ring1[i] < 120;
      }
      for (int i = 0; i < 12 && inside; ++i) {
        ring2[i] = grid.at(x + kRing2Dx[i], y + kRing2Dy[i]);
        inside = ring2[i] < 120;
      }
      if (!inside) continue;
      const int g = RingIndex(ring1, 8);
      const int k = RingIndex(ring2, 12);
      if (k == 0 || (g != k && g * k <= 0)) continue;
      candidates.push_back({x, y, CandidateType(k)});
    }
  }
  return candidates;
}

void LocateSingularPoints(const std::vector<SingularCandidate>& candidates, const Image& s,
                          const ExtractionParams& params, FeaturesData* out) {
  const int r = params.singular_disorder_radius;
  const size_t count = candidates.size();
  std::vector<uint8_t> used(count, 0);
  std::vector<size_t> group;
  std::vector<PixelPoint> line;
  for (size_t first = 0; first < count; ++first) {
    if (used[first]) continue;
    group.clear();
    group.push_back(first);
    used[first] = 1;
    for (bool added = true; added;) {
      added = false;
      for (size_t c = 0; c < count; ++c) {
        if (used[c]) continue;
        for (size_t member : group) {
          const int dx = candidates[c].x - candidates[member].x;
          const int dy = candidates[c].y - candidates[member].y;
          if (dx * dx + dy * dy < 4) {
            group.push_back(c);
            used[c] = 1;
            added = true;
            break;
          }
        }
      }
    }

    const int type = candidates[group[0]].type;
    bool same_type = true;
    for (size_t member : group) same_type = same_type && candidates[member].type == type;
    if (!same_type) continue;

    int best = -1;
    PixelPoint point{0, 0};
    for (size_t member : group) {
      const int bx = candidates[member].x * 8;
      const int by = candidates[member].y * 8;
      for (int y = by; y < by + 8 && y < s.height(); ++y) {
        for (int x = bx; x < bx + 8 && x < s.width(); ++x) {
          const int value = Disorder(s, x, y, r);
          if (value > best) {
            best = value;
            point = {x, y};
          }
        }
      }
    }
    if (best < 0) continue;  // the group's blocks lie outside the image
    const PixelPoint centre = point;
    for (int y = centre.y - kSearchRadius; y <= centre.y + kSearchRadius; ++y) {
      for (int x = centre.x - kSearchRadius; x <= centre.x + kSearchRadius; ++x) {
        if (!s.Contains(x, y)) continue;
        const int value = Disorder(s, x, y, r);
        if (value > best) {
          best = value;
          point = {x, y};
        }
      }
    }

    if (out->singular_point_count >= kSingularPointCapacity) return;
    SingularPoint& sp = out->singular_points[out->singular_point_count++];
    sp.x = point.x;
    sp.y = point.y;
    sp.type = type;
    sp.direction =
        static_cast<uint8_t>(PointDirection(s, point, params.singular_circle_radius, line));
  }
}

}  // namespace dactyra
