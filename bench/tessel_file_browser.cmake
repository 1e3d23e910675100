if(TARGET tessel_panes)
  tessel_add_benchmark(tessel_file_browser SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_file_browser.cc
    LIBS tessel_panes workfile_fixtures)
endif()
