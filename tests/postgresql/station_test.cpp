// A station on a PostgreSQL server through the demo's workflow: the open that leaves the
// rows on the server, identification and the duplicate search done there, and a server that
// goes away and comes back while the station runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/roc_thread.h"
#include "dactyra/engine.h"
#include "tests/app/recording_window.h"
#include "tests/postgresql/test_servers.h"

namespace dactyra::test {
namespace {

class StationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string reason = ExtensionUnavailableReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    ASSERT_GE(EngineInitialize(), 0);
    uri_ = FreshDatabase("station");
    SharedServer().Execute("CREATE EXTENSION dactyra", "station");
    settings_.options.images_from_file.prompt = false;
    settings_.main_form.identify_on_server = true;
  }
  void TearDown() override {
    if (work_ != nullptr) {
      EXPECT_TRUE(window_.RunUntilIdle());
      work_->CloseDatabase();
      EXPECT_TRUE(window_.RunUntilIdle());
      work_.reset();
    }
    EngineFinalize();
  }

  void Start(ArcDemoMode mode) {
    work_ = std::make_unique<CMainWindow>(window_, settings_);
    window_.Attach(work_.get());
    work_->SetPendingMode(mode);
    work_->OpenDatabaseAtStartup(uri_);
    ASSERT_TRUE(window_.RunUntilIdle());
  }

  void Process(const std::string& name, const std::string& finger_id) {
    work_->ProcessImageFile(std::string(DACTYRA_TEST_DATA) + "/app/" + name + ".png", 500,
                            finger_id);
    ASSERT_TRUE(window_.RunUntilIdle());
  }

  bool Logged(const std::string& start) const {
    for (const std::string& line : window_.Lines()) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }

  std::string uri_;
  Settings settings_;
  CRecordingWindow window_;
  std::unique_ptr<CMainWindow> work_;
};

TEST_F(StationTest, IdentifiesOnTheServerWithoutLoadingTheRecords) {
  Start(kModeEnrollment);
  EXPECT_TRUE(Logged("Database open started...")) << testing::PrintToString(window_.Lines());
  Process("101_1", "101");
  Process("102_1", "102");
  // The same print under another finger ID: the duplicate search on the server finds it.
  window_.answers.push_back(MessageAnswer::kNo);
  Process("101_1", "another");
  EXPECT_TRUE(Logged("Duplicate found. Finger ID: \"101\". Record ID: 1"))
      << testing::PrintToString(window_.Lines());
  work_->CloseDatabase();
  ASSERT_TRUE(window_.RunUntilIdle());
  work_.reset();

  window_.rows.clear();
  Start(kModeIdentification);
  EXPECT_TRUE(Logged("Database open complete: 2 records on the server"))
      << testing::PrintToString(window_.Lines());
  EXPECT_EQ(work_->Database().GetRecordCount(), 0);  // nothing held by the station
  EXPECT_EQ(window_.status_records, "Records in the database: 2");
  EXPECT_EQ(window_.status_source, uri_);
  Process("101_1", "101");
  EXPECT_TRUE(Logged("Identified finger ID: \"101\"")) << testing::PrintToString(window_.Lines());
  ASSERT_EQ(window_.rows.size(), 1u);
  EXPECT_EQ(window_.rows[0].record_id, "1");
  EXPECT_EQ(window_.rows[0].finger_id, "101");
  // The ROC pairs are matched in the station, which holds no record: refused, saying why.
  window_.boxes.clear();
  CalculateRoc(*work_, kRocFull);
  EXPECT_FALSE(work_->Busy());
  ASSERT_EQ(window_.boxes.size(), 1u);
  EXPECT_NE(window_.boxes[0].text.find("ROC calculation needs the records in the station"),
            std::string::npos);
}

TEST_F(StationTest, ALostServerTakesTheStationOfflineUntilItIsBack) {
  settings_.options.enrollment.search_for_duplicates = false;
  settings_.main_form.identify_on_server = false;
  Start(kModeEnrollment);
  Process("101_1", "101");
  SharedServer().Stop();
  Process("102_1", "102");
  EXPECT_TRUE(Logged("The connection to the database is lost"))
      << testing::PrintToString(window_.Lines());
  EXPECT_NE(window_.status_records.find(" (Offline)"), std::string::npos);
  // Refused while the server is away, without keeping the record as if stored.
  const int32_t held = work_->Database().GetRecordCount();
  Process("102_2", "102");
  EXPECT_TRUE(Logged("The connection to the database is lost; the record is not stored"));
  EXPECT_EQ(work_->Database().GetRecordCount(), held);
  SharedServer().Start();
  Process("103_1", "103");
  EXPECT_TRUE(Logged("Connection to the database restored"));
  EXPECT_EQ(window_.status_records.find(" (Offline)"), std::string::npos);
  EXPECT_EQ(SharedServer()
                .Execute("SELECT string_agg(\"FingerID\", ',' ORDER BY \"ID\") FROM "
                         "\"Fingerprints\"",
                         "station")
                .at(0),
            "101,103");
}

}  // namespace
}  // namespace dactyra::test
