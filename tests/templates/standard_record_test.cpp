// Reading and writing of standard minutiae records: the hand-written fixtures, format
// detection, and the refusal of damaged records with the offending field named.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "templates/standard_record.h"
#include "tests/templates/fixture_records.h"

namespace dactyra::templates {
namespace {

using Bytes = std::vector<uint8_t>;

StandardRecord Read(const Bytes& bytes) {
  return ReadStandardRecord(bytes.data(), bytes.size());
}

// The field named by the reader's refusal, or "" when the record is read.
std::string RefusedField(const Bytes& bytes, const StandardFormat* format = nullptr) {
  try {
    if (format != nullptr) {
      ReadStandardRecord(bytes.data(), bytes.size(), *format);
    } else {
      Read(bytes);
    }
  } catch (const StandardRecordError& error) {
    EXPECT_EQ(std::string(error.what()).rfind(error.field() + ": ", 0), 0u) << error.what();
    return error.field();
  }
  return "";
}

TEST(StandardRecordTest, ReadsIsoRecordWithOneView) {
  const StandardRecord record = Read(fixtures::kIsoOneView);
  EXPECT_EQ(record.format, StandardFormat::kIso);
  EXPECT_EQ(record.equipment_compliance, 1);
  EXPECT_EQ(record.equipment_id, 0x2A);
  EXPECT_EQ(record.width, 388);
  EXPECT_EQ(record.height, 374);
  EXPECT_EQ(record.x_resolution, 197);
  EXPECT_EQ(record.y_resolution, 197);
  ASSERT_EQ(record.views.size(), 1u);
  const FingerView& view = record.views[0];
  EXPECT_EQ(view.finger_position, 2);
  EXPECT_EQ(view.finger_quality, 70);
  ASSERT_EQ(view.minutiae.size(), 3u);
  const StandardMinutia& a = view.minutiae[0];
  const StandardMinutia& b = view.minutiae[1];
  const StandardMinutia& c = view.minutiae[2];
  EXPECT_EQ((std::vector<int>{a.type, a.x, a.y, a.angle, a.quality}),
            (std::vector<int>{kTypeEnding, 100, 120, 64, 80}));
  EXPECT_EQ((std::vector<int>{b.type, b.x, b.y, b.angle, b.quality}),
            (std::vector<int>{kTypeBifurcation, 300, 256, 0, 55}));
  EXPECT_EQ((std::vector<int>{c.type, c.x, c.y, c.angle, c.quality}),
            (std::vector<int>{kTypeOther, 10, 373, 192, 0}));
}

TEST(StandardRecordTest, ReadsAnsiRecordWithTwoViews) {
  const StandardRecord record = Read(fixtures::kAnsiTwoViews);
  EXPECT_EQ(record.format, StandardFormat::kAnsi);
  EXPECT_EQ(record.product_id, 0x00330007u);
  EXPECT_EQ(record.width, 500);
  EXPECT_EQ(record.height, 600);
  EXPECT_EQ(record.x_resolution, 250);
  ASSERT_EQ(record.views.size(), 2u);
  EXPECT_EQ(record.views[0].finger_position, 1);
  EXPECT_EQ(record.views[0].impression_type, 1);
  ASSERT_EQ(record.views[0].minutiae.size(), 2u);
  EXPECT_EQ(record.views[0].minutiae[0].x, 499);
  EXPECT_EQ(record.views[0].minutiae[1].y, 599);
  EXPECT_EQ(record.views[0].minutiae[1].angle, 179);
  EXPECT_EQ(record.views[1].finger_position, 7);
  EXPECT_EQ(record.views[1].view_number, 1);
  ASSERT_EQ(record.views[1].minutiae.size(), 1u);
  EXPECT_EQ(record.views[1].minutiae[0].x, 250);
  EXPECT_EQ(record.views[1].minutiae[0].angle, 90);
}

TEST(StandardRecordTest, SkipsExtendedDataAndWritesNone) {
  const StandardRecord record = Read(fixtures::kIsoExtendedData);
  ASSERT_EQ(record.views.size(), 1u);
  EXPECT_EQ(record.views[0].extended_data_length, 10);
  ASSERT_EQ(record.views[0].minutiae.size(), 2u);
  EXPECT_EQ(record.views[0].minutiae[1].angle, 160);

  const Bytes written = WriteStandardRecord(record);
  Bytes expected(fixtures::kIsoExtendedData.begin(), fixtures::kIsoExtendedData.end() - 10);
  expected[11] = 42;  // record length without the block's 10 bytes
  expected[41] = 0;   // extended data block length
  EXPECT_EQ(written, expected);
}

TEST(StandardRecordTest, WritingWhatWasReadGivesTheSameBytes) {
  for (const Bytes* fixture : {&fixtures::kIsoOneView, &fixtures::kAnsiTwoViews}) {
    EXPECT_EQ(WriteStandardRecord(Read(*fixture)), *fixture);
  }
}

TEST(StandardRecordTest, LargeAnsiRecordUsesTheLongLengthForm) {
  StandardRecord record;
  record.format = StandardFormat::kAnsi;
  record.width = record.height = 1000;
  record.x_resolution = record.y_resolution = 197;
  FingerView view;
  for (int k = 0; k < 255; ++k) {
    view.minutiae.push_back({kTypeEnding, static_cast<uint16_t>(k), static_cast<uint16_t>(2 * k),
                             static_cast<uint8_t>(k % 180), 50});
  }
  record.views.assign(50, view);  // 26 + 4 + 50 * (4 + 1530 + 2) = 76830 bytes
  const Bytes bytes = WriteStandardRecord(record);
  ASSERT_EQ(bytes.size(), 76830u);
  EXPECT_EQ((Bytes{bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13]}),
            (Bytes{0, 0, 0x00, 0x01, 0x2C, 0x1E}));
  EXPECT_EQ(DetectStandardFormat(bytes.data(), bytes.size()), StandardFormat::kAnsi);
  const StandardRecord back = Read(bytes);
  ASSERT_EQ(back.views.size(), 50u);
  EXPECT_EQ(back.views[49].minutiae[254].y, 508);
  EXPECT_EQ(WriteStandardRecord(back), bytes);
}

TEST(StandardRecordTest, EveryTruncationIsRefusedWithAFieldNamed) {
  for (const Bytes* fixture :
       {&fixtures::kIsoOneView, &fixtures::kAnsiTwoViews, &fixtures::kIsoExtendedData}) {
    const StandardFormat format = Read(*fixture).format;
    for (size_t size = 0; size < fixture->size(); ++size) {
      const Bytes cut(fixture->begin(), fixture->begin() + static_cast<long>(size));
      EXPECT_NE(RefusedField(cut), "") << "size " << size;
      // With the format known the cut record is refused for its length when that is there.
      const std::string field = RefusedField(cut, &format);
      if (size >= (format == StandardFormat::kIso ? 12u : 10u)) {
        EXPECT_EQ(field, "record length") << "size " << size;
      }
    }
  }
}

struct Damage {
  const char* what;
  const Bytes* fixture;
  std::function<void(Bytes&)> change;
  std::string field;
};

TEST(StandardRecordTest, DamagedRecordsAreRefusedWithTheirField) {
  const Bytes& iso = fixtures::kIsoOneView;
  const Bytes& ansi = fixtures::kAnsiTwoViews;
  const Bytes& extended = fixtures::kIsoExtendedData;
  const std::vector<Damage> damages = {
      {"another identifier", &iso, [](Bytes& b) { b[2] = 'X'; }, "format identifier"},
      {"version 030", &iso,
       [](Bytes& b) {
         b[5] = '3';
         b[6] = '0';
       },
       "version"},
      {"zero width", &iso, [](Bytes& b) { b[14] = b[15] = 0; }, "image width"},
      {"zero height", &ansi, [](Bytes& b) { b[18] = b[19] = 0; }, "image height"},
      {"zero x resolution", &iso, [](Bytes& b) { b[18] = b[19] = 0; }, "x resolution"},
      {"zero y resolution", &ansi, [](Bytes& b) { b[23] = 0; }, "y resolution"},
      {"no finger view", &iso, [](Bytes& b) { b[22] = 0; }, "finger view count"},
      // The record holds two views; a third one would start past its end.
      {"views past the end", &ansi, [](Bytes& b) { b[24] = 3; }, "finger view 3 finger position"},
      {"minutia count past the end", &iso, [](Bytes& b) { b[27] = 4; },
       "finger view 1 minutia count"},
      {"second view's count past the end", &ansi, [](Bytes& b) { b[47] = 2; },
       "finger view 2 minutia count"},
      {"a longer record length", &iso, [](Bytes& b) { b[11] = 49; }, "record length"},
      {"a shorter record length", &ansi, [](Bytes& b) { b[9] = 55; }, "record length"},
      {"bytes after the last view", &iso,
       [](Bytes& b) {
         b.push_back(0);
         b[11] = 49;
       },
       "record length"},
      {"extended data past the end", &extended, [](Bytes& b) { b[41] = 11; },
       "finger view 1 extended data length"},
      {"finger position 11", &iso, [](Bytes& b) { b[24] = 11; }, "finger view 1 finger position"},
      {"finger quality 101", &ansi, [](Bytes& b) { b[28] = 101; }, "finger view 1 finger quality"},
      {"reserved minutia type", &iso, [](Bytes& b) { b[28] |= 0xC0; },
       "finger view 1 minutia 1 type"},
      {"x past the image", &iso,
       [](Bytes& b) {
         b[34] = 0x81;
         b[35] = 0x84;
       },
       "finger view 1 minutia 2 x"},
      {"y past the image", &ansi,
       [](Bytes& b) {
         b[38] = 0x02;
         b[39] = 0x58;
       },
       "finger view 1 minutia 2 y"},
      {"ANSI angle 180", &ansi, [](Bytes& b) { b[40] = 180; }, "finger view 1 minutia 2 angle"},
      {"minutia quality 101", &iso, [](Bytes& b) { b[45] = 101; },
       "finger view 1 minutia 3 quality"},
  };
  for (const Damage& damage : damages) {
    Bytes bytes = *damage.fixture;
    damage.change(bytes);
    EXPECT_EQ(RefusedField(bytes), damage.field) << damage.what;
  }
}

TEST(StandardRecordTest, FormatIsToldByTheLengthField) {
  EXPECT_EQ(DetectStandardFormat(fixtures::kIsoOneView.data(), 48), StandardFormat::kIso);
  EXPECT_EQ(DetectStandardFormat(fixtures::kAnsiTwoViews.data(), 56), StandardFormat::kAnsi);
  // Read as the other format, neither fixture fits.
  const StandardFormat ansi = StandardFormat::kAnsi, iso = StandardFormat::kIso;
  EXPECT_EQ(RefusedField(fixtures::kIsoOneView, &ansi), "record length");
  EXPECT_EQ(RefusedField(fixtures::kAnsiTwoViews, &iso), "record length");
  EXPECT_TRUE(HasStandardMagic(fixtures::kIsoOneView.data(), 4));
  EXPECT_FALSE(HasStandardMagic(fixtures::kIsoOneView.data(), 3));
}

TEST(StandardRecordTest, WriterRefusesWhatItsFieldsCanNotHold) {
  const StandardRecord good = Read(fixtures::kAnsiTwoViews);
  const std::vector<std::pair<std::function<void(StandardRecord&)>, std::string>> cases = {
      {[](StandardRecord& r) { r.width = 0; }, "image width"},
      {[](StandardRecord& r) { r.y_resolution = 0; }, "y resolution"},
      {[](StandardRecord& r) { r.views.clear(); }, "finger view count"},
      {[](StandardRecord& r) { r.views[1].minutiae.resize(256); }, "finger view 2 minutia count"},
      {[](StandardRecord& r) { r.views[0].minutiae[1].angle = 180; },
       "finger view 1 minutia 2 angle"},
      {[](StandardRecord& r) { r.views[0].minutiae[0].x = 500; }, "finger view 1 minutia 1 x"},
  };
  for (const auto& [change, field] : cases) {
    StandardRecord record = good;
    change(record);
    try {
      WriteStandardRecord(record);
      ADD_FAILURE() << "written despite a bad " << field;
    } catch (const StandardRecordError& error) {
      EXPECT_EQ(error.field(), field);
    }
  }
}

}  // namespace
}  // namespace dactyra::templates
