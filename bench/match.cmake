# Matching: probe preparation, identification steps per second at both speeds, verification.
dactyra_add_benchmark(match_bench ${CMAKE_CURRENT_LIST_DIR}/match/match_bench.cpp)
target_link_libraries(match_bench PRIVATE dactyra_engine dactyra_imaging)
