// Finger IDs longer than the column are cut where a character ends, so the column always
// holds whole UTF-8 characters, and what is stored is what comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/exception.h"
#include "database/fingerprint_database.h"
#include "tests/database/test_records.h"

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
                            k46 + "\xF0\x9F\x98\x80"}),
    [](const testing::TestParamInfo<CutCase>& info) { return info.param.name; });

TEST(FingerIdCutOfText, NotUtf8IsCutAtMostThreeBytesBack) {
  EXPECT_EQ(StoredFingerId(std::string(60, '\x80')), std::string(47, '\x80'));
}

struct NotUtf8Case {
  const char* name;
  std::string finger_id;
  std::string shown;  // as the message names it
};

class NotUtf8FingerId : public testing::TestWithParam<NotUtf8Case> {};

// Other SQLite clients read the column as UTF-8 and fail on the whole table at one row that
// is not: such an ID is refused, online and offline alike, and the message names its bytes.
TEST_P(NotUtf8FingerId, IsRefusedAndNothingIsStored) {
  const NotUtf8Case& c = GetParam();
  test::TempFolder folder;
  const std::string path = folder.Path("ids.db");
  CFingerprintDatabase::CreateFromTemplate(path);
  const std::vector<uint8_t> features = test::MakeFeatures(70);
  for (const bool connected : {true, false}) {
    CFingerprintDatabase db;
    if (connected) db.Open("SQLite", path, "", "", nullptr);
    try {
      db.AddRecord(features.data(), static_cast<uint32_t>(features.size()), c.finger_id);
      ADD_FAILURE() << "added, connected " << connected;
    } catch (const CException& e) {
      EXPECT_EQ(std::string(e.what()), "Can not add record to the database\nThe finger ID \"" +
                                           c.shown + "\" is not UTF-8 text");
    }
    EXPECT_EQ(db.GetRecordCount(), 0);
  }
  CFingerprintDatabase db;
  db.Open("SQLite", path, "", "", nullptr);
  EXPECT_EQ(db.GetRecordCount(), 0);
}

std::string Escaped80s(int count) {
  return Repeat("\\x80", count);
}

INSTANTIATE_TEST_SUITE_P(
    Database, NotUtf8FingerId,
    testing::Values(NotUtf8Case{"StrayBytes",
                                "ab\xff\xfe"
                                "cd",
                                "ab\\xff\\xfecd"},
                    NotUtf8Case{"CharacterCutShort", "L\xc3(", "L\\xc3("},
                    NotUtf8Case{"OverlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
                    NotUtf8Case{"Surrogate", "x\xed\xa0\x80", "x\\xed\\xa0\\x80"},
                    // Named whole, not as the column would have cut it.
                    NotUtf8Case{"LongerThanTheColumn", std::string(52, '\x80'), Escaped80s(52)},
                    // A control character is shown as the logs show it.
                    NotUtf8Case{"WithAnEscape", "\x1b[2J\xff", "\\x1b[2J\\xff"}),
    [](const testing::TestParamInfo<NotUtf8Case>& info) { return info.param.name; });

}  // namespace
}  // namespace dactyra
