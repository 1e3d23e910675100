if(TARGET tessel_panes)
  tessel_add_benchmark(tessel_positioning SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_positioning.cc LIBS tessel_panes)
endif()
