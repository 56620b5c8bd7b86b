// Finger IDs longer than the column are cut where a character ends, so the column always
// holds whole UTF-8 characters, and what is stored is what comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/fingerprint_database.h"
#include "test_records.h"

namespace dactyra {
namespace {

struct CutCase {
  const char* name;
  std::string finger_id;
  std::string stored;
};

class FingerIdCut : public testing::TestWithParam<CutCase> {};

TEST_P(FingerIdCut, KeepsWholeCharactersOfAtMost50Bytes) {
  const CutCase& c = GetParam();
  EXPECT_EQ(StoredFingerId(c.finger_id), c.stored);

  test::TempFolder folder;
  const std::string path = folder.Path("ids.db");
  CFingerprintDatabase::CreateFromTemplate(path);
  const std::vector<uint8_t> features = test::MakeFeatures(70);
  {
    CFingerprintDatabase db;
    db.Open("SQLite", path, "", "", nullptr);
    db.AddRecord(features.data(), static_cast<uint32_t>(features.size()), c.finger_id);
    EXPECT_EQ(db.GetFingerId(0), c.stored);
  }
  CFingerprintDatabase db;
  db.Open("SQLite", path, "", "", nullptr);
  ASSERT_EQ(db.GetRecordCount(), 1);
  EXPECT_EQ(db.GetFingerId(0), c.stored);
}

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

const std::string k46(46, 'a');
const std::string k47(47, 'a');
const std::string k48(48, 'a');
const std::string k49(49, 'a');

INSTANTIATE_TEST_SUITE_P(
    Database, FingerIdCut,
    testing::Values(CutCase{"ShortIdUnchanged", "101_1", "101_1"},
                    CutCase{"AsciiCutAt50", std::string(60, 'x'), std::string(50, 'x')},
                    CutCase{"TwoByteCharactersFillingExactly50", Repeat("\xC3\xA9", 25),
                            Repeat("\xC3\xA9", 25)},
                    CutCase{"TwoByteCharacterAcrossTheLimit", k49 + "\xC3\xA9", k49},
                    CutCase{"ThreeByteCharacterAcrossTheLimit",
                            k48 + "\xE2\x82\xAC"
                                  "b",
                            k48},
                    CutCase{"FourByteCharacterAcrossTheLimit",
                            k47 + "\xF0\x9F\x98\x80"
                                  "c",
                            k47},
                    CutCase{"FourByteCharacterEndingAtTheLimit",
                            k46 + "\xF0\x9F\x98\x80"
                                  "d",
                            k46 + "\xF0\x9F\x98\x80"},
                    CutCase{"NotUtf8CutAtMostThreeBytesBack", std::string(60, '\x80'),
                            std::string(47, '\x80')}),
    [](const testing::TestParamInfo<CutCase>& info) { return info.param.name; });

}  // namespace
}  // namespace dactyra
