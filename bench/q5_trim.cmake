tessel_add_benchmark(q5_trim SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_trim.cc LIBS q5_devices)
