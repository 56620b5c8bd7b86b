# Matching: probe preparation, identification steps per second at both speeds, verification.
dactyra_add_benchmark(match_bench ${CMAKE_CURRENT_LIST_DIR}/match/match_bench.cpp)
target_link_libraries(match_bench PRIVATE dactyra_engine dactyra_imaging)

# Byte-exact result check of the matcher (hashes of similarities and full details); compare
# its output before and after a change that must not alter results.
add_executable(match_check ${CMAKE_CURRENT_LIST_DIR}/match/match_check.cpp)
dactyra_defaults(match_check)
target_link_libraries(match_check PRIVATE dactyra_engine dactyra_imaging)
target_compile_definitions(match_check PRIVATE
  DACTYRA_SHARED_DATA="${PROJECT_SOURCE_DIR}/../shared/data")
