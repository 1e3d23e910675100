tessel_add_fuzzer(q5_composite_fonts
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_composite_fonts.cc ${PROJECT_SOURCE_DIR}/q5/devices/tests/RecordingDevice.cc
  LIBS q5_graphics q5_fonts)

# CFF data through CFFBuildfont and every glyph; seeds from q5_cff_seeds.py.
tessel_add_fuzzer(q5_cff
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_cff.cc ${PROJECT_SOURCE_DIR}/q5/devices/tests/RecordingDevice.cc
  LIBS q5_graphics q5_fonts)

# CIDFontType 0 GlyphData (the CID map, subroutine maps, charstrings) drawn
# CID by CID; seeds from q5/fonts/tests/cid_fonts.py seeds.
tessel_add_fuzzer(q5_cidfont0
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_cidfont0.cc ${PROJECT_SOURCE_DIR}/q5/devices/tests/RecordingDevice.cc
  LIBS q5_graphics q5_fonts)
