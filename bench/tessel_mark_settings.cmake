if(TARGET tessel_panes)
  tessel_add_benchmark(tessel_mark_settings SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_mark_settings.cc LIBS tessel_panes)
endif()
