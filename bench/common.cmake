tessel_add_benchmark(numbers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/numbers.cc LIBS common)
