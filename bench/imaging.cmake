dactyra_add_benchmark(imaging_bench ${CMAKE_CURRENT_LIST_DIR}/imaging_bench.cpp)
target_link_libraries(imaging_bench PRIVATE dactyra_imaging)

# WSQ round trips over the FVC2002 sets: rate, error and the minutiae's similarity.
add_executable(wsq_round_trip ${CMAKE_CURRENT_LIST_DIR}/wsq_round_trip.cpp)
dactyra_defaults(wsq_round_trip)
target_link_libraries(wsq_round_trip PRIVATE dactyra_imaging dactyra_facade dactyra_engine)
target_compile_definitions(wsq_round_trip PRIVATE
  DACTYRA_SHARED_DATA="${PROJECT_SOURCE_DIR}/../shared/data")
