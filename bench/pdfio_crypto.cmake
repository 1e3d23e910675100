tessel_add_benchmark(pdfio_crypto SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_crypto.cc LIBS pdfio_crypto)
tessel_add_benchmark(pdfio_filters SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_filters.cc LIBS pdfio)
