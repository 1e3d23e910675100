tessel_add_benchmark(tessel_layoutset SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_layoutset.cc LIBS tessel_model)
