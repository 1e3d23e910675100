tessel_add_fuzzer(numbers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/numbers.cc LIBS common)
