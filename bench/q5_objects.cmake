tessel_add_benchmark(q5_objects SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_objects.cc LIBS q5_core)
