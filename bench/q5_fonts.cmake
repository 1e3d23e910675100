tessel_add_benchmark(q5_fonts SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_fonts.cc LIBS q5_devices q5_fonts)
