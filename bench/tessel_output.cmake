# Sheet output: the content translator against a plain stream copy.
tessel_add_benchmark(tessel_output SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_output.cc LIBS tessel_output)
