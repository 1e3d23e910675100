tessel_add_benchmark(tessel_marks SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_marks.cc LIBS tessel_model tessel_sheet_fakes)
