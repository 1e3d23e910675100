# Converter scripts and presets: script headers with their copies and
# blocks, and preset files naming a script, on arbitrary bytes.
tessel_add_fuzzer(tessel_script_header SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_script_header.cc LIBS tessel_output)
tessel_add_fuzzer(tessel_converter_preset SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_converter_preset.cc LIBS tessel_output)
