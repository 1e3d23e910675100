# Uncached TrueType glyphs against Type 1 glyphs on the same text.
tessel_add_benchmark(q5_truetype SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_truetype.cc LIBS q5_devices q5_fonts platform)
if(TARGET bench_q5_truetype)
  target_compile_definitions(bench_q5_truetype PRIVATE BENCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
