# Sheet output: the content translator on arbitrary page content.
tessel_add_fuzzer(tessel_output SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_output.cc LIBS tessel_output)
