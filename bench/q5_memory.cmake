tessel_add_benchmark(q5_memory SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_memory.cc LIBS q5_core)
