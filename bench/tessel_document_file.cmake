tessel_add_benchmark(tessel_document_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_document_file.cc
  LIBS tessel_model workfile_fixtures)
