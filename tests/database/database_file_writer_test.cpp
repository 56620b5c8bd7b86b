// A store written to a new database file in one transaction: the file opens as any database
// does, with every record in order, and a file that can not be written says so.
#include "database/database_file_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/exception.h"
#include "database/fingerprint_database.h"
#include "tests/database/test_records.h"

namespace dactyra {
namespace {

using test::MakeFeatures;

TEST(DatabaseFileWriter, TheFileOpensWithEveryRecordInOrder) {
  test::TempFolder folder;
  const std::string path = folder.Path("saved.db");
  // A file there before is replaced, not appended to.
  std::ofstream(path) << "an older file";
  CFingerprintStore store;
  std::vector<std::vector<uint8_t>> records;
  for (int k = 0; k < 300; ++k) {
    records.push_back(MakeFeatures(static_cast<uint8_t>(90 + k % 7), k));
    store.AddRecord(0, records.back().data(), static_cast<uint32_t>(records.back().size()),
                    k % 2 ? "odd" : "\xc3\xa9ven", k % 2 ? 3 : 5);
  }
  WriteDatabaseFile(path, store);
  EXPECT_FALSE(std::filesystem::exists(path + "-journal")) << "committed";

  CFingerprintDatabase database;
  database.Open(CFingerprintDatabase::kProvider, path, "", "", nullptr);
  ASSERT_EQ(database.GetRecordCount(), 300);
  for (int32_t k = 0; k < 300; ++k) {
    EXPECT_EQ(database.GetRecordId(k), k + 1);
    EXPECT_EQ(database.GetFingerId(k), k % 2 ? "odd" : "\xc3\xa9ven");
    ASSERT_EQ(database.GetFeaturesLength(k), records[k].size());
    EXPECT_EQ(std::memcmp(database.GetFeatures(k), records[k].data(), records[k].size()), 0);
  }
}

TEST(DatabaseFileWriter, AnEmptyStoreGivesAnEmptyDatabase) {
  test::TempFolder folder;
  WriteDatabaseFile(folder.Path("empty.db"), CFingerprintStore());
  CFingerprintDatabase database;
  database.Open(CFingerprintDatabase::kProvider, folder.Path("empty.db"), "", "", nullptr);
  EXPECT_EQ(database.GetRecordCount(), 0);
}

TEST(DatabaseFileWriter, AFileThatCanNotBeCreatedRaises) {
  test::TempFolder folder;
  EXPECT_THROW(WriteDatabaseFile(folder.Path("missing/saved.db"), CFingerprintStore()), CException);
}

}  // namespace
}  // namespace dactyra
