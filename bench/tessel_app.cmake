if(TARGET tessel_app AND TARGET tessel_drawing_fakes)
  tessel_add_benchmark(tessel_app SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_app.cc
    LIBS tessel_app tessel_drawing_fakes platform_qt)
endif()
