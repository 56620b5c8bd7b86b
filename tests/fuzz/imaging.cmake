# The image readers fed arbitrary bytes.
foreach(what bmp tiff png wsq jpeg jpeg2000)
  dactyra_add_fuzzer(fuzz_${what} ${CMAKE_CURRENT_LIST_DIR}/fuzz_${what}.cpp)
  target_link_libraries(fuzz_${what} PRIVATE dactyra_imaging)
endforeach()
