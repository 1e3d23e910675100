tessel_add_fuzzer(q5_binary SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_binary.cc LIBS q5_core)
