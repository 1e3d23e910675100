tessel_add_fuzzer(q5_dict SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_dict.cc LIBS q5_core)
