tessel_add_fuzzer(q5_type1
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_type1.cc ${PROJECT_SOURCE_DIR}/q5/devices/tests/RecordingDevice.cc
  LIBS q5_graphics q5_fonts)
