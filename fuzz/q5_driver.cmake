tessel_add_fuzzer(q5_settings_ini SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_settings_ini.cc LIBS q5_core)
tessel_add_fuzzer(q5_switch_words SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_switch_words.cc LIBS q5_core)
