# A big page file to a raw queue of a private print service against lp -o raw.
tessel_add_benchmark(tessel_print SOURCES tessel_print.cc LIBS platform)
target_include_directories(bench_tessel_print PRIVATE ${PROJECT_SOURCE_DIR})
