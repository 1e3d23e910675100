# One target per filter family, from one source (see pdfio_filters.cc).
foreach(family flate:1 lzw:2 runlength:3 ascii:4)
  string(REPLACE ":" ";" pair ${family})
  list(GET pair 0 name)
  list(GET pair 1 number)
  tessel_add_fuzzer(filters_${name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_filters.cc LIBS pdfio)
  if(TARGET fuzz_filters_${name})
    target_compile_definitions(fuzz_filters_${name} PRIVATE FILTER_FAMILY=${number})
  elseif(TARGET fuzz_filters_${name}_replay)
    target_compile_definitions(fuzz_filters_${name}_replay PRIVATE FILTER_FAMILY=${number})
  endif()
endforeach()

# Encrypted documents: the security handler, string decryption and the RC4
# and AES streams, through the same open-walk-decode pass as pdfio_document.
tessel_add_fuzzer(filters_security
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdfio_document.cc ${PROJECT_SOURCE_DIR}/tools/pdfio-dump/Dump.cc
  LIBS pdfio platform)
