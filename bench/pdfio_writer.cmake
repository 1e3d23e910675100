# Writing documents and importing objects of other documents.
tessel_add_benchmark(pdfio_writer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_writer.cc LIBS pdfio platform)
