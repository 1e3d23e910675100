tessel_add_fuzzer(browser_filter SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/browser_filter.cc LIBS tessel_panes_core)
