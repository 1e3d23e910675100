tessel_add_benchmark(q5_codecs SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_codecs.cc LIBS q5_core)
