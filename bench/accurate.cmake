# The matching profiles side by side: 1:N identification speed, extraction time and the bytes a
# stored record holds, for the standard and the accurate profile.
dactyra_add_benchmark(profile_bench ${CMAKE_CURRENT_LIST_DIR}/accurate/profile_bench.cpp)
target_link_libraries(profile_bench PRIVATE dactyra_engine dactyra_imaging dactyra_database)
target_include_directories(profile_bench PRIVATE ${PROJECT_SOURCE_DIR})
