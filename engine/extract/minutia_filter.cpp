/*
 * Thins out a minutia list in successive passes that mark an entry as deleted by setting its
 * direction to kNoAngle. Entries stay in place until the last step compacts the list, so indices
 * keep matching the optional cause list throughout. After each pass the newly marked entries are
 * charged to that pass, which makes the order of passes part of the result.
 */
#include <cstdlib>

#include "common/features_record.h"
#include "common/tables.h"
#include "extract/minutiae.h"
#include "extract/orientation_image.h"

namespace dactyra {

namespace {

bool IsDeleted(const Minutia& m) {
  return m.direction == kNoAngle;
}

// Minutiae with more than `limit` others closer than `radius` lie in a noisy, crowded place.
// Every minutia counts as a neighbour, deleted or not, so the outcome does not depend on
// the order.
void FilterCrowded(std::vector<Minutia>& minutiae, const ExtractionParams& params,
                   std::vector<uint8_t>& crowded) {
  const size_t count = minutiae.size();
  const int radius = params.density_filter_radius;
  crowded.assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    int neighbours = 0;
    for (size_t j = 0; j < count; ++j) {
      if (j == i) continue;
      const int dx = minutiae[j].x - minutiae[i].x;
      const int dy = minutiae[j].y - minutiae[i].y;
      // The distance is at least the larger offset, so far pairs need no square root.
      if (radius <= 255 && (std::abs(dx) >= radius || std::abs(dy) >= radius)) continue;
      if (PairDistance(dx, dy) < radius) ++neighbours;
    }
    // Strictly more than the limit: a minutia with exactly that many neighbours stays.
    crowded[i] = neighbours > params.density_filter_neighbours;
  }
  for (size_t i = 0; i < count; ++i) {
    if (crowded[i]) minutiae[i].direction = kNoAngle;
  }
}

// Deletes both members of a pair whose x and y offsets are both below the limit. Deleted entries
// no longer take part, so list order matters: at x = 0, 5 and 10 on one row with limit 6, the
// first two go and the third stays.
void FilterClosePairs(std::vector<Minutia>& minutiae, const ExtractionParams& params) {
  const int limit = params.minimal_distance;
  const size_t count = minutiae.size();
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 0; j < count; ++j) {
      if (j == i || IsDeleted(minutiae[i]) || IsDeleted(minutiae[j])) continue;
      if (std::abs(minutiae[j].x - minutiae[i].x) < limit &&
          std::abs(minutiae[j].y - minutiae[i].y) < limit) {
        minutiae[i].direction = kNoAngle;
        minutiae[j].direction = kNoAngle;
      }
    }
  }
}

bool NearBackground(const Minutia& m, const Image& s, int margin) {
  // A window reaching past the image counts as near background; this test also keeps the row reads
  // below in bounds.
  if (m.x - margin < 0 || m.y - margin < 0 || m.x + margin >= s.width() ||
      m.y + margin >= s.height()) {
    return true;
  }
  for (int y = m.y - margin; y <= m.y + margin; ++y) {
    const uint8_t* row = s.row(y);
    for (int x = m.x - margin; x <= m.x + margin; ++x) {
      if (IsBackground(row[x])) return true;
    }
  }
  return false;
}

// Charges the entries a filter step has just deleted to its cause.
void ChargeDeleted(const std::vector<Minutia>& minutiae, MinutiaRemoval cause,
                   std::vector<MinutiaRemoval>* causes) {
  if (causes == nullptr) return;
  for (size_t i = 0; i < minutiae.size(); ++i) {
    // Only entries still at kKept are charged, so an earlier cause is not overwritten.
    if (IsDeleted(minutiae[i]) && (*causes)[i] == MinutiaRemoval::kKept) (*causes)[i] = cause;
  }
}

}  // namespace

void FilterMinutiae(std::vector<Minutia>& minutiae, const Image& s, const ExtractionParams& params,
                    std::vector<MinutiaRemoval>* causes) {
  if (causes != nullptr) causes->assign(minutiae.size(), MinutiaRemoval::kKept);
  // Entries that arrived without a direction must be charged before the first filter marks others
  // the same way.
  ChargeDeleted(minutiae, MinutiaRemoval::kNoDirection, causes);
  std::vector<uint8_t> crowded;
  FilterCrowded(minutiae, params, crowded);
  ChargeDeleted(minutiae, MinutiaRemoval::kCrowded, causes);
  FilterClosePairs(minutiae, params);
  ChargeDeleted(minutiae, MinutiaRemoval::kClosePair, causes);
  for (Minutia& m : minutiae) {
    if (!IsDeleted(m) && NearBackground(m, s, params.border_margin)) m.direction = kNoAngle;
  }
  ChargeDeleted(minutiae, MinutiaRemoval::kNearBackground, causes);
  size_t kept = 0;
  // Compacts in place: kept never overtakes the read position. The cause list keeps its original
  // length and indices.
  for (const Minutia& m : minutiae) {
    if (!IsDeleted(m)) minutiae[kept++] = m;
  }
  minutiae.resize(kept);
}

}  // namespace dactyra
