tessel_add_benchmark(keyword_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/keyword_reader.cc LIBS tessel_model)
tessel_add_benchmark(guideline_merge SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/guideline_merge.cc LIBS tessel_model)
