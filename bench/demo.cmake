# The desktop program: its start, and a large database opened while the window stays live.
find_package(SQLite3 REQUIRED)
add_executable(demo_start_bench ${CMAKE_CURRENT_LIST_DIR}/demo/demo_start_bench.cpp)
dactyra_defaults(demo_start_bench)
target_link_libraries(demo_start_bench PRIVATE dactyra_demo dactyra_database sensiq SQLite::SQLite3)
