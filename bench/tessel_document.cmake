tessel_add_benchmark(tessel_document SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_document.cc LIBS tessel_model)
