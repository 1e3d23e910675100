tessel_add_benchmark(q5_color SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_color.cc LIBS q5_devices)
