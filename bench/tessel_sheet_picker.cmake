if(TARGET tessel_panes)
  tessel_add_benchmark(tessel_sheet_picker SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_sheet_picker.cc LIBS tessel_panes)
endif()
