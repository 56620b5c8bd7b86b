#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "common/features_record.h"
#include "dactyra/engine.h"

namespace dactyra {
namespace {

std::unique_ptr<FeaturesData> EmptyData() {
  auto data = std::make_unique<FeaturesData>();
  std::memset(data->orientations, 255, sizeof data->orientations);
  return data;
}

Minutia MakeMinutia(int x, int y, int type = 1, int direction = 0) {
  Minutia m{};
  m.x = x;
  m.y = y;
  m.type = type;
  m.direction = static_cast<uint8_t>(direction);
  m.curvature = 255;
  m.quality = 255;
  return m;
}

std::vector<uint8_t> Encode(const FeaturesData& data) {
  std::vector<uint8_t> out(DACTYRA_MAX_FEATURES_SIZE);
  const int32_t size = EncodeFeatures(data, out.data());
  EXPECT_GT(size, 0);
  out.resize(size > 0 ? size : 0);
  return out;
}

// The orientation codes of a record whose only section after the header is the grid.
std::vector<uint8_t> GridCodes(const std::vector<uint8_t>& record) {
  return std::vector<uint8_t>(record.begin() + 9, record.end());
}

TEST(FeaturesRecord, EmptyRecordIsSevenBytes) {
  auto data = EmptyData();
  data->g = 9;
  EXPECT_EQ(Encode(*data), (std::vector<uint8_t>{0, 9, 0x00, 0x08, 0x80, 0, 0}));
}

TEST(FeaturesRecord, PointsOutsideTheOffsetRangeAreDropped) {
  struct Case {
    std::vector<int> xs;
    int kept;
    int min_x;
  };
  const Case cases[] = {
      {{10, 2060}, 1, 10},         // offset 2050 does not fit 11 bits
      {{-3000, -2000}, 1, -2000},  // below the clamped origin -2048
      {{-2048, 2047}, 1, -2048},
      {{-100, 1947}, 2, -100},
  };
  for (const Case& c : cases) {
    auto data = EmptyData();
    for (int x : c.xs) data->minutiae[data->minutia_count++] = MakeMinutia(x, 0);
    const auto record = Encode(*data);
    auto decoded = EmptyData();
    ASSERT_GT(DecodeFeatures(record.data(), decoded.get(), record.size()), 0);
    EXPECT_EQ(decoded->minutia_count, c.kept) << c.xs[0];
    EXPECT_EQ(decoded->minutiae[0].x, c.kept == 2 ? c.xs[0] : c.min_x) << c.xs[0];
  }
}

TEST(FeaturesRecord, OrientationRowCodes) {
  struct Case {
    std::vector<std::vector<int>> rows;
    std::vector<uint8_t> codes;
  };
  const int B = 255;
  const Case cases[] = {
      // literal, run of the previous value, one delta group of two pairs, grid end
      {{{10, 10, 10, 12, 13, 15, 14, B}}, {10, 0x81, 0xA1, 0xA9, 0xA7, 0xE0}},
      // the same row followed by a row: a plain row end
      {{{10, 10, 10, 12, 13, 15, 14, B}, {B, B, B, B, B, B, B, 7}},
       {10, 0x81, 0xA1, 0xA9, 0xA7, 0xC0, 0xC6, 7}},
      // a single delta pair is written as literals; a full row needs no end code
      {{{3, 3, 3, 3, 5, 6}}, {3, 0x82, 5, 6}},
      // differences of zero stay in the delta group
      {{{20, 21, 22, 23, 24, 24, 24}}, {20, 0xA2, 0x99, 0x99, 0x88}},
      // a delta group ends at a jump; the run after it repeats the group's last value
      {{{20, 21, 22, 23, 24, 90, 90, 90}}, {20, 0xA1, 0x99, 0x99, 90, 0x81}},
      // background rows in between are skipped
      {{{1, 2}, {B, B}, {B, B}, {B, B}, {5, B}}, {1, 2, 0xE2, 5, 0xE0}},
      // a lone background cell and an invalid cell are literals
      {{{4, B, 4, 127, 9}}, {4, 126, 4, 127, 9}},
      // an all-background grid
      {{{B, B}, {B, B}}, {0xE0}},
  };
  for (const Case& c : cases) {
    auto data = EmptyData();
    data->orientation_height = static_cast<int32_t>(c.rows.size());
    data->orientation_width = static_cast<int32_t>(c.rows[0].size());
    for (size_t r = 0; r < c.rows.size(); ++r) {
      for (size_t i = 0; i < c.rows[r].size(); ++i) {
        data->orientations[r][i] = static_cast<uint8_t>(c.rows[r][i]);
      }
    }
    const auto record = Encode(*data);
    EXPECT_EQ(GridCodes(record), c.codes) << "row " << c.rows[0][0];
    auto decoded = EmptyData();
    ASSERT_EQ(DecodeFeatures(record.data(), decoded.get(), record.size()),
              static_cast<int32_t>(record.size()));
    for (size_t r = 0; r < c.rows.size(); ++r) {
      for (size_t i = 0; i < c.rows[r].size(); ++i) {
        EXPECT_EQ(decoded->orientations[r][i], c.rows[r][i]) << r << "," << i;
      }
    }
  }
}

// Decodes a record built by hand from a header and orientation codes.
int32_t DecodeGrid(int width, int height, std::vector<uint8_t> codes, FeaturesData* out) {
  std::vector<uint8_t> record = {4,
                                 0,
                                 0x00,
                                 0x08,
                                 0x80,
                                 0,
                                 0,
                                 static_cast<uint8_t>(width - 1),
                                 static_cast<uint8_t>(height - 1)};
  record.insert(record.end(), codes.begin(), codes.end());
  return DecodeFeatures(record.data(), out, record.size());
}

TEST(FeaturesRecord, DecodingRejectsCodesThatWouldWritePastTheGrid) {
  struct Case {
    int width;
    int height;
    std::vector<uint8_t> codes;
  };
  const Case bad[] = {
      {4, 1, {1, 0x83}},              // a run longer than the rest of the row
      {4, 1, {1, 0xA1, 0x88, 0x88}},  // a delta group past the row's end
      {4, 1, {0xC4}},                 // a background run past the row's end
      {4, 1, {122}},                  // codes 120..125 are never written
      {4, 2, {1, 2}},                 // the codes end before the grid does
      {128, 1, {0xE0}},               // wider than a record can carry
      {1, 128, {0xE0}},
      {129, 1, {0xE0}},
  };
  for (const Case& c : bad) {
    auto data = EmptyData();
    EXPECT_EQ(DecodeGrid(c.width, c.height, c.codes, data.get()), DACTYRA_E_FEATURES_FORMAT)
        << c.width << "x" << c.height << " first code " << int(c.codes[0]);
  }
  auto data = EmptyData();
  EXPECT_GT(DecodeGrid(127, 127, {0xE0}, data.get()), 0);
}

TEST(FeaturesRecord, InvalidHeadersAndEntries) {
  auto data = EmptyData();
  data->minutiae[0] = MakeMinutia(5, 5);
  data->minutia_count = 1;
  data->singular_points[0] = SingularPoint{6, 6, 3, 255};
  data->singular_point_count = 1;
  auto record = Encode(*data);
  auto decoded = EmptyData();
  ASSERT_GT(DecodeFeatures(record.data(), decoded.get(), record.size()), 0);
  EXPECT_EQ(decoded->singular_points[0].type, 3);  // type 3 is a delta, valid here

  auto with_type3 = record;
  with_type3[7 + 1] |= 3;  // minutia type bits
  EXPECT_EQ(DecodeFeatures(with_type3.data(), decoded.get(), record.size()),
            DACTYRA_E_FEATURES_FORMAT);
  auto with_64_points = record;
  with_64_points[7 + 4] = 64;
  EXPECT_EQ(DecodeFeatures(with_64_points.data(), decoded.get(), record.size()),
            DACTYRA_E_FEATURES_FORMAT);
  EXPECT_EQ(FeaturesGetSingularPointCount(with_64_points.data()), DACTYRA_E_FEATURES_FORMAT);
  auto with_1024 = record;
  with_1024[5] = 0x00;
  with_1024[6] = 0x04;
  EXPECT_EQ(FeaturesGetMinutiaCount(with_1024.data()), DACTYRA_E_FEATURES_FORMAT);
  with_1024[6] = 0x84;
  EXPECT_EQ(FeaturesGetMinutiaCount(with_1024.data()), DACTYRA_E_FEATURES_FORMAT);
}

// A record with one minutia (direction 10, curvature byte) and one singular point (direction
// 20), and the offsets of their direction bytes.
constexpr size_t kMinutiaDirection = 7;
constexpr size_t kPointDirection = 7 + 5 + 1;

std::vector<uint8_t> SmallRecord() {
  auto data = EmptyData();
  data->minutiae[0] = MakeMinutia(5, 5, 1, 10);
  data->minutiae[0].curvature = 3;
  data->minutia_count = 1;
  data->singular_points[0] = SingularPoint{6, 6, 1, 20};
  data->singular_point_count = 1;
  return Encode(*data);
}

TEST(FeaturesRecord, ValuesOutsideTheirRangesAreRefused) {
  struct Case {
    size_t at;
    uint8_t value;
    bool valid;
  };
  const Case cases[] = {
      {kMinutiaDirection, 239, true},
      {kMinutiaDirection, 240, false},
      {kMinutiaDirection, 255, false},  // the extractor's mark of a deleted minutia
      {kPointDirection, 239, true},
      {kPointDirection, 255, true},  // a point without one
      {kPointDirection, 240, false},
      {kPointDirection, 254, false},
      {7 + 4, 255, true},  // curvature: every byte value has a meaning
      {1, 255, true},      // G
  };
  for (const Case& c : cases) {
    auto record = SmallRecord();
    record[c.at] = c.value;
    const auto size = static_cast<int32_t>(record.size());
    auto decoded = EmptyData();
    const int32_t expected = c.valid ? size : DACTYRA_E_FEATURES_FORMAT;
    EXPECT_EQ(FeaturesValidate(record.data(), size), expected) << c.at << " = " << int(c.value);
    EXPECT_EQ(DecodeFeatures(record.data(), decoded.get()), expected);
    std::vector<Minutia> minutiae(1);
    EXPECT_EQ(FeaturesGetMinutiae(record.data(), minutiae.data()), c.valid ? 0 : expected);
  }
}

// A random valid record: what the engine could write.
std::unique_ptr<FeaturesData> RandomData(std::mt19937& random) {
  auto data = EmptyData();
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  data->g = static_cast<uint8_t>(pick(0, 255));
  const int origin_x = pick(-2048, 1500);
  const int origin_y = pick(-2048, 1500);
  const bool curvature = pick(0, 1);
  const bool quality = pick(0, 1);
  data->minutia_count = pick(0, 3) == 0 ? pick(0, 1023) : pick(0, 80);
  for (int i = 0; i < data->minutia_count; ++i) {
    Minutia& m = data->minutiae[i];
    m = MakeMinutia(origin_x + pick(0, 500), origin_y + pick(0, 500), pick(0, 2), pick(0, 239));
    if (curvature) m.curvature = static_cast<uint8_t>(pick(0, 255));
    if (quality) m.quality = static_cast<uint8_t>(pick(0, 255));
  }
  data->singular_point_count = pick(0, 2) == 0 ? pick(0, 63) : 0;
  for (int i = 0; i < data->singular_point_count; ++i) {
    const int direction = pick(0, 4) == 0 ? 255 : pick(0, 239);  // 255: no direction
    data->singular_points[i] = SingularPoint{origin_x + pick(0, 500), origin_y + pick(0, 500),
                                             pick(0, 3), static_cast<uint8_t>(direction)};
  }
  if (data->minutia_count > 0 || data->singular_point_count > 0) {
    // Anchor the origin so that no point is dropped.
    if (data->minutia_count > 0) {
      data->minutiae[0].x = origin_x;
      data->minutiae[0].y = origin_y;
    } else {
      data->singular_points[0].x = origin_x;
      data->singular_points[0].y = origin_y;
    }
  }
  if (pick(0, 1)) {
    data->orientation_width = pick(1, 127);
    data->orientation_height = pick(1, 127);
    // Smooth fields with background regions, as extraction produces them.
    int value = pick(0, 119);
    for (int r = 0; r < data->orientation_height; ++r) {
      for (int c = 0; c < data->orientation_width; ++c) {
        const int kind = pick(0, 99);
        if (kind < 15) {
          data->orientations[r][c] = 255;
        } else if (kind < 16) {
          data->orientations[r][c] = 127;
        } else {
          value = ((value + pick(-9, 9)) % 120 + 120) % 120;
          data->orientations[r][c] = static_cast<uint8_t>(kind < 90 ? value : pick(0, 119));
        }
      }
    }
  }
  return data;
}

void ExpectSame(const FeaturesData& a, const FeaturesData& b) {
  ASSERT_EQ(a.g, b.g);
  ASSERT_EQ(a.minutia_count, b.minutia_count);
  for (int i = 0; i < a.minutia_count; ++i) {
    const Minutia& x = a.minutiae[i];
    const Minutia& y = b.minutiae[i];
    ASSERT_EQ(std::tie(x.x, x.y, x.type, x.direction, x.curvature, x.quality),
              std::tie(y.x, y.y, y.type, y.direction, y.curvature, y.quality))
        << "minutia " << i;
  }
  ASSERT_EQ(a.singular_point_count, b.singular_point_count);
  for (int i = 0; i < a.singular_point_count; ++i) {
    const SingularPoint& x = a.singular_points[i];
    const SingularPoint& y = b.singular_points[i];
    ASSERT_EQ(std::tie(x.x, x.y, x.type, x.direction), std::tie(y.x, y.y, y.type, y.direction));
  }
  ASSERT_EQ(a.orientation_width, b.orientation_width);
  ASSERT_EQ(a.orientation_height, b.orientation_height);
  for (int r = 0; r < a.orientation_height; ++r) {
    ASSERT_EQ(0, std::memcmp(a.orientations[r], b.orientations[r], a.orientation_width))
        << "row " << r;
  }
}

TEST(FeaturesRecord, RandomRecordsRoundTripAndValidateExactly) {
  std::mt19937 random(20261215);
  for (int trial = 0; trial < 400; ++trial) {
    const auto data = RandomData(random);
    const auto record = Encode(*data);
    ASSERT_LE(record.size(), static_cast<size_t>(DACTYRA_MAX_FEATURES_SIZE));
    // An exactly sized heap copy: any read past the end is caught by the sanitizers.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[record.size()]);
    std::memcpy(exact.get(), record.data(), record.size());
    const auto size = static_cast<int32_t>(record.size());
    ASSERT_EQ(FeaturesValidate(exact.get(), size), size) << "trial " << trial;
    ASSERT_EQ(FeaturesValidate(exact.get(), size - 1), DACTYRA_E_FEATURES_FORMAT);
    auto decoded = EmptyData();
    ASSERT_EQ(DecodeFeatures(exact.get(), decoded.get(), record.size()), size);
    ExpectSame(*data, *decoded);
    // Re-encoding what was decoded gives the same bytes.
    ASSERT_EQ(Encode(*decoded), record) << "trial " << trial;
  }
}

TEST(FeaturesRecord, ValidationAgreesWithDecodingOnDamagedRecords) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 2000; ++trial) {
    auto record = Encode(*RandomData(random));
    const int flips = std::uniform_int_distribution<int>(1, 4)(random);
    for (int k = 0; k < flips; ++k) {
      const size_t at = std::uniform_int_distribution<size_t>(0, record.size() - 1)(random);
      record[at] = static_cast<uint8_t>(random());
    }
    const size_t length =
        std::uniform_int_distribution<size_t>(record.size() / 2, record.size())(random);
    auto decoded = EmptyData();
    ASSERT_EQ(ValidateFeatures(record.data(), length),
              DecodeFeatures(record.data(), decoded.get(), length))
        << "trial " << trial;
  }
}

TEST(FeaturesRecord, CountsAndSizesBeyondTheFormatAreRefused) {
  auto data = EmptyData();
  std::vector<uint8_t> out(DACTYRA_MAX_FEATURES_SIZE);
  EXPECT_EQ(EncodeFeatures(*data, nullptr), DACTYRA_E_ARGUMENT_NULL);
  data->minutia_count = 1024;
  EXPECT_EQ(EncodeFeatures(*data, out.data()), DACTYRA_E_INVALID_ARGUMENT);
  data->minutia_count = 0;
  data->orientation_width = 128;
  data->orientation_height = 1;
  EXPECT_EQ(EncodeFeatures(*data, out.data()), DACTYRA_E_INVALID_ARGUMENT);
}

TEST(FeaturesRecord, GridSizeAccessorRefusesWhatDecodingRefuses) {
  // Flags 4, no minutiae, then width - 1 and height - 1.
  const struct {
    uint8_t width_byte;
    int32_t result;
  } cases[] = {{126, 0}, {127, DACTYRA_E_FEATURES_FORMAT}};
  for (const auto& c : cases) {
    const uint8_t record[] = {4, 0, 0x00, 0x08, 0x80, 0, 0, c.width_byte, 0, 0xE0};
    int32_t width = -1, height = -1;
    EXPECT_EQ(FeaturesGetBlockedOrientationsSize(record, &width, &height), c.result);
    EXPECT_EQ(FeaturesValidate(record, sizeof record) > 0, c.result == 0);
  }
}

}  // namespace
}  // namespace dactyra
