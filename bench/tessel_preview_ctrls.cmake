if(TARGET tessel_panes)
  tessel_add_benchmark(tessel_preview_ctrls SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_preview_ctrls.cc
    LIBS tessel_panes workfile_fixtures)
endif()
