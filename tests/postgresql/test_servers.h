// The servers this binary's tests share, started on first use and stopped at its end: one
// server with the extension, and a gallery of three shards behind a coordinator.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "tests/support/postgres_server.h"

namespace dactyra::test {

// Settings that make the planner choose parallel plans even for the tests' small tables, so
// that the parallel workers' path is the one tested.
TestPostgresServer::Options ParallelServerOptions();

// The one server; a fresh database of its own per name.
TestPostgresServer& SharedServer();
std::string FreshDatabase(const std::string& name);

// Three shards and the coordinator stations connect to (database "gallery" on each):
// Fingerprints partitioned by hash of ID over postgres_fdw foreign tables, identification
// through PL/Proxy's cluster "dactyra_shards".
struct ShardedGallery {
  std::array<std::unique_ptr<TestPostgresServer>, 3> shards;
  std::unique_ptr<TestPostgresServer> coordinator;
  std::string Uri() const { return coordinator->Uri("gallery"); }
};
ShardedGallery& SharedGallery();

// Deletes every row of the gallery and restarts its ID sequence.
void EmptyGallery(ShardedGallery& gallery);

}  // namespace dactyra::test
