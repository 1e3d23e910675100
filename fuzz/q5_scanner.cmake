tessel_add_fuzzer(q5_scanner SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_scanner.cc LIBS q5_core)
