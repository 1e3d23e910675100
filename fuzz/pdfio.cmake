# PDF library: the object parser on arbitrary bytes.
tessel_add_fuzzer(pdfio_parser SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_parser.cc LIBS pdfio)
# Open a document, walk every page, decode every stream.
tessel_add_fuzzer(pdfio_document
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_document.cc ${PROJECT_SOURCE_DIR}/tools/pdfio-dump/Dump.cc
  LIBS pdfio platform)
