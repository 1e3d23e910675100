# Work files: loading, previews and a document's record on arbitrary bytes.
tessel_add_fuzzer(tessel_workfiles SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_workfiles.cc LIBS tessel_model)
# The calculator of spot colours' tint transforms on arbitrary code.
tessel_add_fuzzer(tessel_tint_function SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_tint_function.cc LIBS tessel_model)
