# Fuzzed records through the matcher, the generalizer and the ROC calculation's pair loop.
dactyra_add_fuzzer(fuzz_matching ${CMAKE_CURRENT_LIST_DIR}/fuzz_matching.cpp)
target_link_libraries(fuzz_matching PRIVATE dactyra_roc)

# Prepared blocks from outside, arbitrary and changed, through the prepared matching.
dactyra_add_fuzzer(fuzz_prepared_candidate ${CMAKE_CURRENT_LIST_DIR}/fuzz_prepared_candidate.cpp)
target_link_libraries(fuzz_prepared_candidate PRIVATE dactyra_engine)
