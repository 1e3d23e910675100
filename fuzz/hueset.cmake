tessel_add_fuzzer(hueset SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hueset.cc LIBS hueset)
