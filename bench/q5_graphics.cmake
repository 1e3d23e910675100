tessel_add_benchmark(q5_graphics SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_graphics.cc LIBS q5_devices)
tessel_add_benchmark(q5_patch_mesh SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_patch_mesh.cc LIBS q5_graphics)
