tessel_add_fuzzer(pdfio_crypto SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_crypto.cc LIBS pdfio_crypto)
