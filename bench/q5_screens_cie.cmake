tessel_add_benchmark(q5_screens_cie SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_screens_cie.cc LIBS q5_devices)
