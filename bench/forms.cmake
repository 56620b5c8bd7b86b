# Opening a large file list in the file list editor.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
dactyra_add_benchmark(file_list_view_bench ${CMAKE_CURRENT_LIST_DIR}/file_list_view_bench.cpp)
target_link_libraries(file_list_view_bench PRIVATE dactyra_forms Qt6::Widgets)
