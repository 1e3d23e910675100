# PDF library benchmarks.
tessel_add_benchmark(pdfio_objects SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_objects.cc LIBS pdfio platform)
tessel_add_benchmark(pdfio_document SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_document.cc LIBS pdfio platform)
# Large page trees against qpdf, dangling references and free entries.
tessel_add_benchmark(pdfio_pages
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_pages.cc ${PROJECT_SOURCE_DIR}/tools/pdfio-dump/Dump.cc
  LIBS pdfio platform)
