# CMap text through the CIDInit operators, then decoding. Seeds: small CMaps
# of our own in corpus/q5_cmap, and poppler-data's CMaps read in place.
tessel_add_fuzzer(q5_cmap
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_cmap.cc ${PROJECT_SOURCE_DIR}/q5/devices/tests/RecordingDevice.cc
  LIBS q5_graphics q5_fonts
  SEEDS /usr/share/poppler/cMap)
