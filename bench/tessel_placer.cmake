if(TARGET tessel_app)
  tessel_add_benchmark(tessel_placer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_placer.cc LIBS tessel_app)
endif()
