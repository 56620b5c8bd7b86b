#include "common/tables.h"
#include "extract/orientation_image.h"
#include "extract/skeleton_geometry.h"
#include "extract/skeleton_repair.h"

namespace dactyra {

namespace {

struct GapWork {
  std::vector<PixelPoint> trace;
  std::vector<PixelPoint> other_trace;
  std::vector<PixelPoint> line;
  std::vector<PixelPoint> join;
};

// Whether the digital line from a (white at this time) to b crosses no ridge pixel before b.
bool LineIsClear(const Image& skeleton, PixelPoint a, PixelPoint b, std::vector<PixelPoint>& line) {
  DigitalLine(a, b, line);
  for (size_t k = 0; k + 1 < line.size(); ++k) {
    if (skeleton.at(line[k].x, line[k].y) == kRidge) return false;
  }
  return true;
}

}  // namespace

void JoinRidgeGaps(Image& skeleton, const Image& s, const ExtractionParams& params) {
  const int width = skeleton.width();
  const int height = skeleton.height();
  const int steps_max = params.gap_trace_length;
  const int steps_min = params.gap_minimal_trace;
  const int reach = params.gap_search_half_size;
  const int limit = params.gap_angle_limit;
  GapWork work;
  for (int y = 1; y <= height - 2; ++y) {
    for (int x = 1; x <= width - 2; ++x) {
      if (skeleton.at(x, y) != kRidge || IsBackground(s.at(x, y))) continue;
      if (CrossingNumber(skeleton, x, y) != 1) continue;
      const PixelPoint end{x, y};
      if (TraceRidgeEnd(skeleton, x, y, steps_max, work.trace) < steps_min) {
        RestoreRidge(skeleton, work.trace);
        continue;
      }
      // The ridge runs from the end towards u; a partner must lie ahead, against u.
      const int u = Direction(x, y, work.trace.back().x, work.trace.back().y);
      work.join.clear();
      const int y0 = y - reach < 1 ? 1 : y - reach;
      const int y1 = y + reach > height - 2 ? height - 2 : y + reach;
      const int x0 = x - reach < 1 ? 1 : x - reach;
      const int x1 = x + reach > width - 2 ? width - 2 : x + reach;
      for (int y2 = y0; y2 <= y1 && work.join.empty(); ++y2) {
        for (int x2 = x0; x2 <= x1; ++x2) {
          if (skeleton.at(x2, y2) != kRidge || CrossingNumber(skeleton, x2, y2) != 1) continue;
          const int v = Direction(x, y, x2, y2);
          if (AngleBetween(u, v) < limit) continue;
          if (!LineIsClear(skeleton, end, {x2, y2}, work.line)) continue;
          const int steps = TraceRidgeEnd(skeleton, x2, y2, steps_max, work.other_trace);
          const PixelPoint last = work.other_trace.back();
          RestoreRidge(skeleton, work.other_trace);
          if (steps < steps_min) continue;
          const int w = Direction(x2, y2, last.x, last.y);
          if (AngleBetween(w, (v + kHalfTurn) % kFullTurn) < limit) continue;
          work.join = work.line;
          break;
        }
      }
      RestoreRidge(skeleton, work.trace);
      RestoreRidge(skeleton, work.join);
    }
  }
}

}  // namespace dactyra
