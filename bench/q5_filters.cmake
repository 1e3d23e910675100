tessel_add_benchmark(q5_filters SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_filters.cc LIBS q5_core)
