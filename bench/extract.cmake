# Feature extraction over the four FVC2002 B sets: ms per image and peak heap per extraction.
dactyra_add_benchmark(extract_bench ${CMAKE_CURRENT_LIST_DIR}/extract_bench.cpp)
target_link_libraries(extract_bench PRIVATE dactyra_engine_internal)
target_include_directories(extract_bench PRIVATE ${PROJECT_SOURCE_DIR})

# Extraction of the FVC2002 B images as they are and placed on a 640 x 480 background (made at
# run time), through the public API alone, so that it builds against any engine tree's library.
add_executable(placed_bench ${CMAKE_CURRENT_LIST_DIR}/extract/placed_bench.cpp)
dactyra_defaults(placed_bench)
target_link_libraries(placed_bench PRIVATE dactyra_engine)
target_include_directories(placed_bench PRIVATE ${PROJECT_SOURCE_DIR})
