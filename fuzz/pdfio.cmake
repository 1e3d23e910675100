# PDF library: the object parser on arbitrary bytes.
tessel_add_fuzzer(pdfio_parser SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_parser.cc LIBS pdfio)
