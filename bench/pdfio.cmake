# PDF library benchmarks.
tessel_add_benchmark(pdfio_objects SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_objects.cc LIBS pdfio platform)
tessel_add_benchmark(pdfio_document SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_document.cc LIBS pdfio platform)
