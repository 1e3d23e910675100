# Sheet output: placing the pages of arbitrary PDF files.
tessel_add_fuzzer(tessel_placement SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_placement.cc LIBS tessel_output platform)
