tessel_add_benchmark(q5_glyph_cache SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_glyph_cache.cc LIBS q5_devices q5_fonts)
