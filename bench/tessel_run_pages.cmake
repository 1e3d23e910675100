if(TARGET tessel_panes)
  tessel_add_benchmark(tessel_run_pages SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_run_pages.cc LIBS tessel_panes workfile_fixtures)
endif()
