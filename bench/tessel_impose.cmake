# tessel-impose over 100 to 10,000 pages, and against pdfjam --nup 2x2.
tessel_add_benchmark(tessel_impose SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_impose.cc
                     LIBS tessel_imposition workfile_fixtures)
add_dependencies(bench_tessel_impose tessel-impose)
target_compile_definitions(bench_tessel_impose PRIVATE TESSEL_IMPOSE="$<TARGET_FILE:tessel-impose>")
