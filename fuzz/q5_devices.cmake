# The devices module's readers of outside input.
tessel_add_fuzzer(q5_dsc_bbox SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_dsc_bbox.cc LIBS q5_devices)

# Procedures that misbehave inside pattern cells, glyphs and image data,
# through the PDF and PostScript writers.
tessel_add_fuzzer(q5_hostile_procedures SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_hostile_procedures.cc
  LIBS q5_devices)

# Colour spaces, halftones, colour rendering dictionaries and transfer
# procedures whose procedures misbehave while a writer paints.
tessel_add_fuzzer(q5_colour_procedures SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_colour_procedures.cc
  LIBS q5_devices)
