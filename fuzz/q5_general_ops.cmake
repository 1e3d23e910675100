tessel_add_fuzzer(q5_general_ops SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_general_ops.cc LIBS q5_core)
