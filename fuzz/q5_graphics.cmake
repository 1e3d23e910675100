tessel_add_fuzzer(q5_graphics
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_graphics.cc ${PROJECT_SOURCE_DIR}/q5/devices/tests/RecordingDevice.cc
  LIBS q5_graphics q5_fonts)

tessel_add_fuzzer(q5_shading
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_shading.cc ${PROJECT_SOURCE_DIR}/q5/devices/tests/RecordingDevice.cc
  LIBS q5_graphics)

tessel_add_fuzzer(q5_patch_mesh
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_patch_mesh.cc
  LIBS q5_graphics)
