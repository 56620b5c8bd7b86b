#include "tests/postgresql/test_servers.h"

#include <stdexcept>

namespace dactyra::test {

TestPostgresServer::Options ParallelServerOptions() {
  TestPostgresServer::Options options;
  options.settings = {"max_worker_processes = 8",
                      "max_parallel_workers = 4",
                      "max_parallel_workers_per_gather = 2",
                      "parallel_setup_cost = 0",
                      "parallel_tuple_cost = 0",
                      "min_parallel_table_scan_size = 0",
                      "min_parallel_index_scan_size = 0"};
  return options;
}

TestPostgresServer& SharedServer() {
  static std::unique_ptr<TestPostgresServer> server;
  if (server == nullptr) server = std::make_unique<TestPostgresServer>(ParallelServerOptions());
  return *server;
}

std::string FreshDatabase(const std::string& name) {
  TestPostgresServer& server = SharedServer();
  server.Execute("DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)");
  server.CreateDatabase(name);
  return server.Uri(name);
}

namespace {

const char kShardTable[] =
    "CREATE TABLE \"Fingerprints\" (\"ID\" integer PRIMARY KEY, \"Features\" bytea NOT NULL, "
    "\"FingerID\" varchar(50) NOT NULL)";

std::string ShardOptions(const TestPostgresServer& shard) {
  return "host '127.0.0.1', port '" + std::to_string(shard.Port()) + "', dbname 'gallery'";
}

std::string ShardConnection(const TestPostgresServer& shard) {
  return "host=127.0.0.1 port=" + std::to_string(shard.Port()) +
         " dbname=gallery connect_timeout=5";
}

}  // namespace

ShardedGallery& SharedGallery() {
  static std::unique_ptr<ShardedGallery> gallery;
  if (gallery != nullptr) return *gallery;
  auto made = std::make_unique<ShardedGallery>();
  // The one server tests the parallel workers' path; the shards plan as they would.
  for (auto& shard : made->shards) {
    shard = std::make_unique<TestPostgresServer>();
    shard->CreateDatabase("gallery");
    shard->Execute("CREATE EXTENSION dactyra", "gallery");
    shard->Execute(kShardTable, "gallery");
    shard->Execute("SELECT dactyra_prepare_table()", "gallery");
  }
  made->coordinator = std::make_unique<TestPostgresServer>();
  TestPostgresServer& coordinator = *made->coordinator;
  coordinator.CreateDatabase("gallery");
  std::string setup =
      "CREATE EXTENSION postgres_fdw;"
      "CREATE EXTENSION dactyra_cluster CASCADE;"
      "CREATE SEQUENCE \"Fingerprints_ID\" AS integer;"
      "CREATE TABLE \"Fingerprints\" (\"ID\" integer NOT NULL DEFAULT "
      "nextval('\"Fingerprints_ID\"'), \"Features\" bytea NOT NULL, \"FingerID\" varchar(50) "
      "NOT NULL) PARTITION BY HASH (\"ID\");";
  std::string partitions;
  for (size_t k = 0; k < made->shards.size(); ++k) {
    const std::string name = "shard" + std::to_string(k);
    setup += "CREATE SERVER " + name + " FOREIGN DATA WRAPPER postgres_fdw OPTIONS (" +
             ShardOptions(*made->shards[k]) + ", async_capable 'true');" +
             "CREATE USER MAPPING FOR CURRENT_USER SERVER " + name + " OPTIONS (user 'dactyra');" +
             "CREATE FOREIGN TABLE \"Fingerprints_" + std::to_string(k) +
             "\" PARTITION OF \"Fingerprints\" FOR VALUES WITH (MODULUS 3, REMAINDER " +
             std::to_string(k) + ") SERVER " + name + " OPTIONS (table_name 'Fingerprints');";
    partitions += ", p" + std::to_string(k) + " '" + ShardConnection(*made->shards[k]) + "'";
  }
  setup +=
      "CREATE SERVER dactyra_shards FOREIGN DATA WRAPPER plproxy OPTIONS (modular_mapping "
      "'1', query_timeout '60'" +
      partitions +
      ");"
      "CREATE USER MAPPING FOR CURRENT_USER SERVER dactyra_shards OPTIONS (user 'dactyra');";
  coordinator.Execute(setup, "gallery");
  gallery = std::move(made);
  return *gallery;
}

void EmptyGallery(ShardedGallery& gallery) {
  gallery.coordinator->Execute(
      "DELETE FROM \"Fingerprints\"; ALTER SEQUENCE \"Fingerprints_ID\" RESTART", "gallery");
}

}  // namespace dactyra::test
