tessel_add_benchmark(hueset SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hueset.cc LIBS hueset)
