if(TARGET tessel_app AND TARGET tessel_drawing_fakes)
  tessel_add_benchmark(tessel_app SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_app.cc
    LIBS tessel_app tessel_drawing_fakes platform_qt)
endif()
if(TARGET tessel_app)
  tessel_add_benchmark(unit_edit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/unit_edit.cc LIBS tessel_app)
endif()
