# A big page file to a raw queue of a private print service against lp -o raw.
tessel_add_benchmark(tessel_print SOURCES tessel_print.cc LIBS platform tessel_output)
target_include_directories(bench_tessel_print PRIVATE ${PROJECT_SOURCE_DIR})
# The whole print job's run needs the tests' stand-in converter.
if(TARGET tessel_page_file_converter)
  add_dependencies(bench_tessel_print tessel_page_file_converter)
  target_compile_definitions(bench_tessel_print PRIVATE
                             PAGE_FILE_CONVERTER="$<TARGET_FILE:tessel_page_file_converter>")
else()
  target_compile_definitions(bench_tessel_print PRIVATE PAGE_FILE_CONVERTER="")
endif()
