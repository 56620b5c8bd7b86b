# Matching: probe preparation, identification steps per second at both speeds, verification.
dactyra_add_benchmark(match_bench ${CMAKE_CURRENT_LIST_DIR}/match/match_bench.cpp)
target_link_libraries(match_bench PRIVATE dactyra_engine dactyra_imaging)

# Byte-exact result check of extraction and matching on the four FVC2002 sets (hashes of
# records, returned images, similarities and full details) against the engine at 4844eb4.
add_executable(match_check ${CMAKE_CURRENT_LIST_DIR}/match/match_check.cpp)
dactyra_defaults(match_check)
target_link_libraries(match_check PRIVATE dactyra_engine_internal dactyra_imaging)
target_include_directories(match_check PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(match_check PRIVATE
  DACTYRA_SHARED_DATA="${PROJECT_SOURCE_DIR}/../shared/data")

# Peak heap of identifying every record against every other, through the public API alone.
add_executable(identify_heap ${CMAKE_CURRENT_LIST_DIR}/match/identify_heap.cpp)
dactyra_defaults(identify_heap)
target_link_libraries(identify_heap PRIVATE dactyra_engine)
target_include_directories(identify_heap PRIVATE ${PROJECT_SOURCE_DIR})

# One-to-many matching against a gallery of repeated records, probe preparation included, with
# the candidates' prepared blocks; through the public API alone, so that it builds against any
# engine tree's library.
add_executable(gallery_bench ${CMAKE_CURRENT_LIST_DIR}/match/gallery_bench.cpp)
dactyra_defaults(gallery_bench)
target_link_libraries(gallery_bench PRIVATE dactyra_engine)
target_include_directories(gallery_bench PRIVATE ${PROJECT_SOURCE_DIR})
