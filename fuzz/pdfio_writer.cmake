# PDF library: copy everything a damaged document's root reaches into a new
# document and write it.
tessel_add_fuzzer(pdfio_writer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_writer.cc LIBS pdfio platform)
