# The fingerprint database: loading a large table into the store, and one durable enrollment.
find_package(SQLite3 REQUIRED)
dactyra_add_benchmark(database_bench ${CMAKE_CURRENT_LIST_DIR}/database/database_bench.cpp)
target_link_libraries(database_bench PRIVATE dactyra_database dactyra_imaging SQLite::SQLite3)
