# Converter scripts: instantiating a script against copying it line by line.
tessel_add_benchmark(tessel_converter SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_converter.cc LIBS tessel_output)
