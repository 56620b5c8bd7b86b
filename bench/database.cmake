# The fingerprint database: loading a large table into the store, and one durable enrollment.
find_package(SQLite3 REQUIRED)
dactyra_add_benchmark(database_bench ${CMAKE_CURRENT_LIST_DIR}/database/database_bench.cpp)
target_link_libraries(database_bench PRIVATE dactyra_database dactyra_imaging SQLite::SQLite3)

# A database of a million rows: open (load and prepare), preparation alone, memory per record,
# one identification against every record.
add_executable(store_scale ${CMAKE_CURRENT_LIST_DIR}/database/store_scale.cpp)
dactyra_defaults(store_scale)
target_link_libraries(store_scale PRIVATE dactyra_matching dactyra_database dactyra_imaging
  SQLite::SQLite3)
target_compile_definitions(store_scale PRIVATE
  DACTYRA_SHARED_DATA="${PROJECT_SOURCE_DIR}/../shared/data")

# Identification over a large gallery on PostgreSQL servers that it starts itself (the tests'
# server helper), against the in-memory engine on the same cores.
if(DACTYRA_TESTS AND TARGET dactyra_pg)
  add_executable(server_bench ${CMAKE_CURRENT_LIST_DIR}/database/server_bench.cpp)
  dactyra_defaults(server_bench)
  target_link_libraries(server_bench PRIVATE dactyra_matching dactyra_database dactyra_facade
                        dactyra_imaging dactyra_test_postgres)
  target_compile_definitions(server_bench PRIVATE
    DACTYRA_SHARED_DATA="${PROJECT_SOURCE_DIR}/../shared/data")
endif()
