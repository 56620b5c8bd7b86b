// Identification inside the database gives exactly what the station's own gives: every
// FVC2002 DB1_B print as the probe against the set, in the station's memory (loaded from
// SQLite), on one server (in parallel workers) and over three shards, for every way of
// walking the records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "dactyra/engine.h"
#include "database/fingerprint_database.h"
#include "database/server_identification.h"
#include "facade/parameter_snapshot.h"
#include "matching/parallel_matching.h"
#include "tests/database/test_records.h"
#include "tests/extract/fvc_images.h"
#include "tests/postgresql/test_servers.h"

namespace dactyra::test {
namespace {

struct Print {
  std::vector<uint8_t> features;
  std::string finger_id;
};

// The 80 prints of DB1_B, extracted once.
const std::vector<Print>& Db1Prints() {
  static std::vector<Print> prints;
  if (!prints.empty()) return prints;
  const testing::FvcSet& set = testing::kFvcSets[0];
  for (int finger = 101; finger <= 110; ++finger) {
    for (int take = 1; take <= 8; ++take) {
      testing::GrayPicture picture;
      if (!testing::ReadPlainTiff(testing::FvcPath(DACTYRA_SHARED_DATA, set, finger, take),
                                  &picture)) {
        prints.clear();
        return prints;
      }
      Print print;
      print.features.resize(DACTYRA_MAX_FEATURES_SIZE);
      int32_t size = 0;
      const int32_t result = EngineExtract(picture.width, picture.height, picture.pixels.data(),
                                           set.dpi, print.features.data(), &size, nullptr);
      if (result < 0 && result != DACTYRA_E_LOW_QUALITY) ADD_FAILURE() << "extraction " << result;
      print.features.resize(static_cast<size_t>(size));
      print.finger_id = std::to_string(finger);
      prints.push_back(std::move(print));
    }
  }
  return prints;
}

// What an identification lists and counts, whoever ran it.
struct Outcome {
  std::vector<ServerCandidate> listed;
  int64_t compared = 0;
  bool id_found = false;
};

class CCollector : public IIdentificationReport {
 public:
  void Started(int32_t) override {}
  bool Results(const IdentificationItem* items, int32_t count) override {
    items_.insert(items_.end(), items, items + count);
    return true;
  }
  std::vector<IdentificationItem> items_;
};

struct Walk {
  bool use_g;
  int32_t percent;
  bool match_all;
  bool all_rows;
  bool speed_low;
  const char* reason;
};

Outcome InMemory(const CFingerprintDatabase& store, const Print& probe, const Walk& walk) {
  IdentificationRequest request;
  request.probe = probe.features.data();
  request.store = &store;
  request.use_g = walk.use_g;
  request.percent = walk.percent;
  request.match_all = walk.match_all;
  request.thread_count = 2;
  CCollector collector;
  const IdentificationOutcome outcome = IdentifyInParallel(request, collector);
  Outcome result;
  result.compared = outcome.compared;
  for (const IdentificationItem& item : collector.items_) {
    const std::string finger_id = store.GetFingerId(item.index);
    if (finger_id == probe.finger_id) result.id_found = true;
    if (!walk.all_rows && item.result < 0) continue;
    ServerCandidate candidate;
    candidate.record_id = store.GetRecordId(item.index);
    candidate.finger_id = finger_id;
    candidate.g = FeaturesGetG(store.GetFeatures(item.index));
    candidate.result = item.result;
    candidate.similarity = item.similarity;
    result.listed.push_back(candidate);
  }
  return result;
}

Outcome OnServer(CFingerprintDatabase& database, const Print& probe, const Walk& walk) {
  ServerIdentificationRequest request;
  request.probe = probe.features;
  request.finger_id = probe.finger_id;
  request.use_g = walk.use_g;
  request.percent = walk.percent;
  request.match_all = walk.match_all;
  request.all_rows = walk.all_rows;
  request.parameters = EngineParameterSnapshot();
  const ServerIdentificationAnswer answer =
      IdentifyOnServer(database, request, [] { return true; });
  return Outcome{answer.listed, answer.compared, answer.id_found};
}

std::string Text(const Outcome& outcome) {
  std::string text = "compared " + std::to_string(outcome.compared) +
                     (outcome.id_found ? ", ID found:" : ", ID not found:");
  for (const ServerCandidate& c : outcome.listed) {
    text += " " + std::to_string(c.record_id) + "/" + c.finger_id + "/G" + std::to_string(c.g) +
            "/" + std::to_string(c.result) + "/" + std::to_string(c.similarity);
  }
  return text;
}

const Walk kWalks[] = {
    {true, 100, false, false, false, "the default: G order up to the first match"},
    {true, 100, true, true, false, "every record in G order, each listed, the best kept"},
    {true, 10, true, true, false, "a tenth and one: the walk ends inside a G bucket"},
    {true, 0, false, true, false, "percent 0 compares exactly one record"},
    {false, 100, false, true, false, "without G: order of the record IDs up to the first match"},
    {false, 30, true, false, false, "without G the percent is ignored; matches only"},
    {true, 100, true, false, true, "the station's speed Low reaches the server's engine"},
};

class ServerIdentificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string reason = ExtensionUnavailableReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    ASSERT_GE(EngineInitialize(), 0);
    if (Db1Prints().empty()) GTEST_SKIP() << "no FVC2002 DB1_B images in ../shared/data";
  }
  void TearDown() override {
    EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED, DACTYRA_SPEED_HIGH, nullptr);
    EngineFinalize();
  }

  // The prints enrolled in order into the database at data_source (IDs 1 to 80).
  static void Enroll(CFingerprintDatabase& database) {
    for (const Print& print : Db1Prints()) {
      database.AddRecord(print.features.data(), static_cast<uint32_t>(print.features.size()),
                         print.finger_id);
    }
  }

  // Every probe_step-th probe and every walk: the server's answer is the station's, row for
  // row.
  static void ExpectSameAsInMemory(CFingerprintDatabase& server, size_t probe_step = 1,
                                   const std::string& state = "") {
    TempFolder folder;
    CFingerprintDatabase::CreateFromTemplate(folder.Path("station.db"));
    CFingerprintDatabase station;
    station.Open(CFingerprintDatabase::kProvider, folder.Path("station.db"), "", "", nullptr);
    Enroll(station);
    station.Close();
    station.Open(CFingerprintDatabase::kProvider, folder.Path("station.db"), "", "", nullptr);
    for (const Walk& walk : kWalks) {
      EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED,
                         walk.speed_low ? DACTYRA_SPEED_LOW : DACTYRA_SPEED_HIGH, nullptr);
      int differing = 0;
      for (size_t p = 0; p < Db1Prints().size() && differing < 3; p += probe_step) {
        const Print& probe = Db1Prints()[p];
        const std::string expected = Text(InMemory(station, probe, walk));
        const std::string actual = Text(OnServer(server, probe, walk));
        if (actual != expected) ++differing;
        EXPECT_EQ(actual, expected) << state << walk.reason << ", probe " << p;
      }
    }
  }
};

// A new database of the shared server with the extension (of the version given, else the
// current one); its URI.
std::string ExtensionDatabase(const std::string& name, const std::string& version = "") {
  const std::string uri = FreshDatabase(name);
  SharedServer().Execute(
      "CREATE EXTENSION dactyra" + (version.empty() ? "" : " VERSION '" + version + "'"), name);
  // Windows of 8, 16, 32, ... records: a walk up to the first match takes several.
  SharedServer().Execute("ALTER DATABASE " + name + " SET dactyra.first_window = '8'");
  return uri;
}

TEST_F(ServerIdentificationTest, OneServerGivesTheStationsResults) {
  const std::string uri = ExtensionDatabase("identify_one");
  CFingerprintDatabase server;
  server.Open(CFingerprintDatabase::kPostgreSqlProvider, uri, "", "", nullptr);
  Enroll(server);
  ExpectSameAsInMemory(server);
  // The comparisons ran in the server's parallel workers: the plan of the comparing
  // statement, as the server logs it, names the workers it launched.
  SharedServer().Execute(
      "LOAD 'auto_explain'; SET auto_explain.log_min_duration = 0;"
      "SET auto_explain.log_nested_statements = on; SET auto_explain.log_analyze = on;"
      "SELECT count(*) FROM dactyra_identify((SELECT \"Features\" FROM \"Fingerprints\" "
      "WHERE \"ID\" = 1), '', true, 100, true, true, '{}')",
      "identify_one");
  const std::string log = SharedServer().Log();
  const size_t start = log.rfind("Query Text: SELECT c.rank");
  ASSERT_NE(start, std::string::npos) << log;
  const std::string plan = log.substr(start, log.find("Query Text:", start + 1) - start);
  const size_t launched = plan.find("Workers Launched: ");
  ASSERT_NE(launched, std::string::npos) << plan;
  EXPECT_NE(plan.compare(launched, 19, "Workers Launched: 0"), 0) << plan;
}

TEST_F(ServerIdentificationTest, ThreeShardsGiveTheStationsResults) {
  ShardedGallery& gallery = SharedGallery();
  EmptyGallery(gallery);
  gallery.coordinator->Execute("ALTER DATABASE gallery SET dactyra.first_window = '8'");
  CFingerprintDatabase coordinator;
  coordinator.Open(CFingerprintDatabase::kPostgreSqlProvider, gallery.Uri(), "", "", nullptr);
  Enroll(coordinator);
  // Enrollment went to one shard each: all three hold some of the records.
  for (const auto& shard : gallery.shards) {
    const std::vector<std::string> count =
        shard->Execute("SELECT count(*) FROM \"Fingerprints\"", "gallery");
    EXPECT_GT(std::stoi(count.at(0)), 0);
  }
  ExpectSameAsInMemory(coordinator);
}

// A parameter list as SQL's integer[] text.
std::string ArrayText(const std::vector<int32_t>& words) {
  std::string text = "'{";
  for (size_t i = 0; i < words.size(); ++i) text += (i ? "," : "") + std::to_string(words[i]);
  return text + "}'";
}

// Rows whose block fits the list, of all rows.
std::string FittingRows(const std::string& database, const std::string& parameters) {
  return SharedServer()
      .Execute("SELECT count(*) FILTER (WHERE dactyra_prepared_fits(\"Prepared\", " + parameters +
                   ")) || '/' || count(*) FROM \"Fingerprints\"",
               database)
      .at(0);
}

// Which parameters a block serves: a block made for one speed, mode or profile must not be
// taken as one for another.
TEST_F(ServerIdentificationTest, ABlockFitsOnlyTheParametersItWasMadeFor) {
  FreshDatabase("prepared_fits");
  SharedServer().Execute("CREATE EXTENSION dactyra", "prepared_fits");
  const std::string record = [] {
    std::string hex = "'\\x";
    for (uint8_t b : Db1Prints()[0].features) hex += FormatText("%02x", b);
    return hex + "'::bytea";
  }();
  const std::string station = ArrayText(EngineParameterSnapshot());
  const std::string low = "'{220,1,0}'";
  const std::string accurate = "'{400,1,1}'";
  struct Case {
    std::string made_for;
    std::string used_with;
    const char* fits;
    const char* reason;
  };
  const Case cases[] = {
      {"'{}'", "'{}'", "t", "the engine's defaults both ways"},
      {"'{}'", station, "t", "a station at its default settings sends the defaults"},
      {"'{}'", low, "f", "speed Low pairs other lengths than High"},
      {low, "'{}'", "f", "and the other way round"},
      {low, low, "t", "a block made for Low serves Low"},
      {"'{}'", accurate, "f", "the accurate profile's matcher reads no pairs"},
      {accurate, "'{}'", "f", "a record-only block does not stand for the standard one"},
  };
  for (const Case& c : cases) {
    const std::string sql = "SELECT dactyra_prepared_fits(dactyra_prepare(" + record + ", " +
                            c.made_for + "), " + c.used_with + ")";
    EXPECT_EQ(SharedServer().Execute(sql, "prepared_fits").at(0), c.fits) << c.reason;
  }
  EXPECT_EQ(SharedServer()
                .Execute("SELECT dactyra_prepare('\\x0102', '{}') IS NULL", "prepared_fits")
                .at(0),
            "t")
      << "a row that is not a record keeps no block";
}

// A database made with the extension's first version keeps working, is upgraded in place,
// and from then on matches through the rows' blocks; whatever the blocks hold (other
// parameters, another record's, damaged, none), the answers stay the station's.
TEST_F(ServerIdentificationTest, AnUpgradedDatabaseMatchesAlikeWhateverItsBlocksHold) {
  const std::string database = "identify_upgrade";
  const std::string uri = ExtensionDatabase(database, "1.0");
  TestPostgresServer& server = SharedServer();
  CFingerprintDatabase station;
  station.Open(CFingerprintDatabase::kPostgreSqlProvider, uri, "", "", nullptr);
  const std::vector<Print>& prints = Db1Prints();
  const size_t half = prints.size() / 2;
  for (size_t i = 0; i < half; ++i) {
    station.AddRecord(prints[i].features.data(), static_cast<uint32_t>(prints[i].features.size()),
                      prints[i].finger_id);
  }
  const char kHasColumn[] =
      "SELECT count(*) FROM pg_attribute WHERE attrelid = '\"Fingerprints\"'::regclass AND "
      "attname = 'Prepared'";
  ASSERT_EQ(server.Execute(kHasColumn, database).at(0), "0");
  server.Execute("ALTER EXTENSION dactyra UPDATE", database);
  EXPECT_EQ(
      server.Execute("SELECT extversion FROM pg_extension WHERE extname = 'dactyra'", database)
          .at(0),
      "1.1");
  const std::string parameters = ArrayText(EngineParameterSnapshot());
  EXPECT_EQ(FittingRows(database, parameters), std::to_string(half) + "/" + std::to_string(half))
      << "the upgrade prepares the rows there";
  for (size_t i = half; i < prints.size(); ++i) {
    station.AddRecord(prints[i].features.data(), static_cast<uint32_t>(prints[i].features.size()),
                      prints[i].finger_id);
  }
  EXPECT_EQ(FittingRows(database, parameters), "80/80") << "the trigger prepares new rows";
  // A row whose record is replaced gets the new record's block, not a stale one that only
  // the fallback would hide.
  const char kStaleBlocks[] =
      "SELECT count(*) FROM \"Fingerprints\" WHERE \"Prepared\" IS DISTINCT FROM "
      "dactyra_prepare(\"Features\")";
  server.Execute(
      "CREATE TABLE kept AS SELECT \"Features\" FROM \"Fingerprints\" WHERE \"ID\" = 80;"
      "UPDATE \"Fingerprints\" SET \"Features\" = (SELECT \"Features\" FROM \"Fingerprints\" "
      "WHERE \"ID\" = 1) WHERE \"ID\" = 80",
      database);
  EXPECT_EQ(server.Execute(kStaleBlocks, database).at(0), "0");
  server.Execute(
      "UPDATE \"Fingerprints\" SET \"Features\" = (SELECT \"Features\" FROM kept) WHERE "
      "\"ID\" = 80; DROP TABLE kept",
      database);
  EXPECT_EQ(server.Execute(kStaleBlocks, database).at(0), "0");

  // A list the engine refuses fails at once and leaves the table as it was.
  EXPECT_THROW(server.Execute("SELECT dactyra_prepare_table('{220}')", database),
               std::runtime_error);
  EXPECT_EQ(FittingRows(database, parameters), "80/80");

  struct State {
    const char* sql;
    const char* reason;
  };
  const State states[] = {
      {"SELECT 1", "blocks for the station's parameters"},
      {"SELECT dactyra_prepare_table('{220,1,0}')",
       "blocks for speed Low: used by the Low walk, passed over by the High ones"},
      {"SELECT dactyra_prepare_table(); UPDATE \"Fingerprints\" f SET \"Prepared\" = "
       "o.\"Prepared\" FROM \"Fingerprints\" o WHERE o.\"ID\" = f.\"ID\" % 80 + 1",
       "every row holding the block of another record"},
      {"UPDATE \"Fingerprints\" SET \"Prepared\" = substring(\"Prepared\" FROM 1 FOR 40)",
       "blocks cut short"},
      {"UPDATE \"Fingerprints\" SET \"Prepared\" = NULL", "rows written past the trigger"},
  };
  for (const State& state : states) {
    server.Execute(state.sql, database);
    ExpectSameAsInMemory(station, 8, std::string(state.reason) + ": ");
  }
  // Prepared anew, every row holds a block that fits again.
  EXPECT_EQ(server.Execute("SELECT dactyra_prepare_table()", database).at(0), "80");
  EXPECT_EQ(FittingRows(database, parameters), "80/80");
}

TEST_F(ServerIdentificationTest, TheFirstVersionStillGivesTheStationsResults) {
  const std::string uri = ExtensionDatabase("identify_first_version", "1.0");
  CFingerprintDatabase server;
  server.Open(CFingerprintDatabase::kPostgreSqlProvider, uri, "", "", nullptr);
  Enroll(server);
  ExpectSameAsInMemory(server, 8);
}

}  // namespace
}  // namespace dactyra::test
