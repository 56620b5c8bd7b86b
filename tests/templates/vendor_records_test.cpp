// Records as another vendor's extractor writes them, built byte by byte: the same finger in
// ISO and in ANSI form, shifted on the sensor, imports into records that match each other
// and not another finger.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "dactyra/engine.h"
#include "templates/features_conversion.h"

namespace dactyra::templates {
namespace {

using Bytes = std::vector<uint8_t>;

struct Point {
  int type, x, y, iso_angle, quality;
};

void Put16(Bytes& out, int value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// One finger view of 300 x 300 pixels at 197 pixels/cm. ANSI angles are the ISO ones
// rounded to 2-degree units; dx and dy shift every minutia.
Bytes VendorRecord(StandardFormat format, const std::vector<Point>& points, int dx, int dy) {
  const bool iso = format == StandardFormat::kIso;
  const int length = (iso ? 24 : 26) + 4 + 6 * static_cast<int>(points.size()) + 2;
  Bytes out = {'F', 'M', 'R', 0, ' ', '2', '0', 0};  // identifier and version
  if (iso) Put16(out, 0);                            // ISO: 4-byte length, high half
  Put16(out, length);                                // record length
  if (!iso) Put16(out, 0x0033), Put16(out, 0x0001);  // ANSI: product owner and type
  Put16(out, 0x0000);                                // capture equipment
  Put16(out, 300), Put16(out, 300);                  // image width and height
  Put16(out, 197), Put16(out, 197);                  // resolutions, pixels/cm
  out.push_back(1), out.push_back(0);                // one finger view, reserved byte
  out.push_back(2), out.push_back(0);                // right index, view 0, live-scan plain
  out.push_back(60);                                 // finger quality
  out.push_back(static_cast<uint8_t>(points.size()));
  for (const Point& p : points) {
    Put16(out, p.type << 14 | (p.x + dx));
    Put16(out, p.y + dy);
    out.push_back(static_cast<uint8_t>(iso ? p.iso_angle : (p.iso_angle * 45 + 32) / 64 % 180));
    out.push_back(static_cast<uint8_t>(p.quality));
  }
  Put16(out, 0);  // no extended data
  return out;
}

// A finger of 24 minutiae spread over 200 x 200 pixels, from a fixed seed.
std::vector<Point> Finger(unsigned seed) {
  std::vector<Point> points;
  for (int k = 0; k < 24; ++k) {
    seed = seed * 1103515245u + 12345u;
    const int x = 40 + static_cast<int>(seed >> 8) % 200;
    seed = seed * 1103515245u + 12345u;
    const int y = 40 + static_cast<int>(seed >> 8) % 200;
    seed = seed * 1103515245u + 12345u;
    points.push_back({1 + k % 2, x, y, static_cast<int>(seed >> 16) % 256, 40 + k});
  }
  return points;
}

Bytes Imported(const Bytes& bytes) {
  return FeaturesFromStandard(ReadStandardRecord(bytes.data(), bytes.size()));
}

TEST(VendorRecordsTest, SameFingerInBothFormatsMatches) {
  ASSERT_GE(EngineInitialize(), 0);
  ASSERT_EQ(UseMinutiaeOnlyMatching(nullptr), 0);
  const Bytes iso = Imported(VendorRecord(StandardFormat::kIso, Finger(7), 0, 0));
  const Bytes ansi = Imported(VendorRecord(StandardFormat::kAnsi, Finger(7), 12, 7));
  const Bytes other = Imported(VendorRecord(StandardFormat::kAnsi, Finger(99), 12, 7));

  MatchDetails details{};
  details.size = DACTYRA_MATCH_DETAILS_SMALL;
  EXPECT_EQ(EngineVerify(iso.data(), ansi.data(), &details, nullptr), 0)
      << "similarity " << details.similarity;
  EXPECT_EQ(details.rotation, 0);
  EXPECT_LE(std::abs(details.dx + 12), 1);
  EXPECT_LE(std::abs(details.dy + 7), 1);
  EXPECT_EQ(EngineVerify(iso.data(), other.data(), &details, nullptr), DACTYRA_E_FAILED);
  EngineFinalize();
}

}  // namespace
}  // namespace dactyra::templates
