tessel_add_benchmark(tessel_drops SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_drops.cc LIBS tessel_app_core workfile_fixtures)
