tessel_add_fuzzer(q5_exec SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_exec.cc LIBS q5_core)
