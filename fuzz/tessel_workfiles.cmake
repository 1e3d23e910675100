# Work files: loading, previews and a document's record on arbitrary bytes.
tessel_add_fuzzer(tessel_workfiles SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_workfiles.cc LIBS tessel_model)
