tessel_add_benchmark(q5_driver SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_driver.cc LIBS q5_core)
