# Feature extraction over the four FVC2002 B sets: ms per image and peak heap per extraction.
dactyra_add_benchmark(extract_bench ${CMAKE_CURRENT_LIST_DIR}/extract_bench.cpp)
target_link_libraries(extract_bench PRIVATE dactyra_engine_internal)
target_include_directories(extract_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/extract ${CMAKE_CURRENT_LIST_DIR})
