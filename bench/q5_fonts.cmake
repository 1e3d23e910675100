tessel_add_benchmark(q5_fonts SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_fonts.cc LIBS q5_devices q5_fonts)
# Uncached glyphs from CFF data against the same glyphs from the .t1 font.
if(TARGET q5-raster)
  tessel_add_benchmark(q5_cff SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_cff.cc LIBS q5_raster_testing)
  add_dependencies(bench_q5_cff q5-raster q5_raster_vm_image)
  target_compile_definitions(bench_q5_cff PRIVATE Q5_RASTER="$<TARGET_FILE:q5-raster>")
endif()
