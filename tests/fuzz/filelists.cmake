dactyra_add_fuzzer(fuzz_filelists ${CMAKE_CURRENT_LIST_DIR}/fuzz_filelists.cpp)
target_link_libraries(fuzz_filelists PRIVATE dactyra_filelists)

dactyra_add_fuzzer(fuzz_settings ${CMAKE_CURRENT_LIST_DIR}/fuzz_settings.cpp)
target_link_libraries(fuzz_settings PRIVATE dactyra_app_core)
