# The atomic writer against a plain write of 1 to 100 MB.
tessel_add_benchmark(platform_atomic_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_atomic_file.cc LIBS platform)
