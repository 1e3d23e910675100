if(TARGET tessel_app)
  tessel_add_benchmark(tessel_commands SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_commands.cc LIBS tessel_app)
endif()
