tessel_add_benchmark(q5_shading SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_shading.cc LIBS q5_devices)
