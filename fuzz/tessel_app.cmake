tessel_add_fuzzer(unit_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/unit_text.cc LIBS tessel_app_core)
