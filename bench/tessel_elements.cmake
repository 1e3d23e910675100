tessel_add_benchmark(tessel_elements SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_elements.cc LIBS tessel_model)
