# Identification and ROC calculation on one and on all cores.
dactyra_add_benchmark(parallel_bench ${CMAKE_CURRENT_LIST_DIR}/parallel_bench.cpp)
target_link_libraries(parallel_bench PRIVATE dactyra_roc dactyra_matching dactyra_database
                      dactyra_imaging dactyra_engine)
