# TrueType fonts: sfnts through T42Buildfont and every glyph. Seeds: the
# fontBuilder fixtures of q5/fonts/tests/type42_font.py ("seeds" mode).
tessel_add_fuzzer(q5_truetype
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_truetype.cc ${PROJECT_SOURCE_DIR}/q5/devices/tests/RecordingDevice.cc
  LIBS q5_graphics q5_fonts)
