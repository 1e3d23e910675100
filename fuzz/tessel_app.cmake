tessel_add_fuzzer(unit_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/unit_text.cc LIBS tessel_app_core)
tessel_add_fuzzer(drag_payload SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/drag_payload.cc LIBS tessel_app_core)
