tessel_add_fuzzer(keyword_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/keyword_reader.cc LIBS tessel_model)
tessel_add_fuzzer(text_catalog SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_catalog.cc LIBS tessel_model)
tessel_add_fuzzer(layout_document SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/layout_document.cc LIBS tessel_model workfile_fixtures)
tessel_add_fuzzer(predefined_size SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/predefined_size.cc LIBS tessel_model)
