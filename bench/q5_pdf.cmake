tessel_add_benchmark(q5_pdf SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_pdf.cc LIBS q5_pdf)
