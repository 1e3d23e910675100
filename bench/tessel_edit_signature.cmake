if(TARGET tessel_panes)
  tessel_add_benchmark(tessel_edit_signature SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_edit_signature.cc
    LIBS tessel_panes)
endif()
