if(TARGET tessel_panes)
  tessel_add_benchmark(tessel_work_pages SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_work_pages.cc
    LIBS tessel_panes workfile_fixtures)
endif()
