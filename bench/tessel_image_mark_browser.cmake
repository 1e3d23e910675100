if(TARGET tessel_panes)
  tessel_add_benchmark(tessel_image_mark_browser SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_image_mark_browser.cc
    LIBS tessel_panes workfile_fixtures)
endif()
