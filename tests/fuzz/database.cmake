# Random rows through the database's load path: the table is filled from the input and
# opened; damaged rows must give an error, never a crash or a half-loaded store.
find_package(SQLite3 REQUIRED)
dactyra_add_fuzzer(fuzz_database_load ${CMAKE_CURRENT_LIST_DIR}/fuzz_database_load.cpp)
target_link_libraries(fuzz_database_load PRIVATE dactyra_database SQLite::SQLite3)

# Connection strings shown without their passwords, and the server's identification answer.
find_package(PostgreSQL REQUIRED)
dactyra_add_fuzzer(fuzz_connection_string ${CMAKE_CURRENT_LIST_DIR}/fuzz_connection_string.cpp)
target_link_libraries(fuzz_connection_string PRIVATE dactyra_database PostgreSQL::PostgreSQL)
dactyra_add_fuzzer(fuzz_identification_answer
                   ${CMAKE_CURRENT_LIST_DIR}/fuzz_identification_answer.cpp)
target_link_libraries(fuzz_identification_answer PRIVATE dactyra_database)
