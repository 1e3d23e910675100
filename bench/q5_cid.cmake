# CID-keyed text: compiling the largest CMap and showing through a CMap,
# against Ghostscript on the same programs.
if(TARGET q5-raster)
  tessel_add_benchmark(q5_cid SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_cid.cc LIBS q5_raster_testing)
  add_dependencies(bench_q5_cid q5-raster q5_raster_vm_image)
  target_compile_definitions(bench_q5_cid PRIVATE Q5_RASTER="$<TARGET_FILE:q5-raster>")
endif()
