if(TARGET tessel_panes)
  tessel_add_benchmark(tessel_screens SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_screens.cc
    LIBS tessel_panes workfile_fixtures)
endif()
