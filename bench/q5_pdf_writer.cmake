tessel_add_benchmark(q5_pdf_writer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_pdf_writer.cc LIBS q5_devices platform)
