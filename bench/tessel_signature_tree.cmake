if(TARGET tessel_app)
  tessel_add_benchmark(tessel_signature_tree SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_signature_tree.cc LIBS tessel_app)
endif()
