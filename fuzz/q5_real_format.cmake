tessel_add_fuzzer(q5_real_format SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_real_format.cc LIBS q5_core)
