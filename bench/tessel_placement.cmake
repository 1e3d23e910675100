# Sheet output: placing work-file pages, four a sheet, against podofoimpose
# and pdfjam (bench/tessel_placement.sh installs those when missing).
tessel_add_benchmark(tessel_placement SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_placement.cc LIBS tessel_output)
