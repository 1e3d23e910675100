# PDF library benchmarks.
tessel_add_benchmark(pdfio_objects SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_objects.cc LIBS pdfio platform)
