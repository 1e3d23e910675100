tessel_add_benchmark(q5_paths SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_paths.cc LIBS q5_devices)
