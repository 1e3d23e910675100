if(TARGET tessel_panes)
  tessel_add_benchmark(tessel_binding SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_binding.cc LIBS tessel_panes)
endif()
