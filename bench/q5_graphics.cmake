tessel_add_benchmark(q5_graphics SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_graphics.cc LIBS q5_devices)
