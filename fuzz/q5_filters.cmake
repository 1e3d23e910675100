tessel_add_fuzzer(q5_filters SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_filters.cc LIBS q5_core)
