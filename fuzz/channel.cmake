tessel_add_fuzzer(channel_record SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/channel_record.cc LIBS platform)
