# Shadings through the writers: a type 4 mesh written as PDF against
# Ghostscript's pdfwrite, and a radial shading previewed against its raster.
if(TARGET q5)
  tessel_add_benchmark(q5_pattern_output SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_pattern_output.cc LIBS platform)
  add_dependencies(bench_q5_pattern_output q5 q5_vm_image)
  target_compile_definitions(bench_q5_pattern_output PRIVATE Q5_BINARY="$<TARGET_FILE:q5>")
endif()
