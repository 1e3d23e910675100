# The image filters of the interpreter, one target per decoder (and the fax
# round trip) from one source (see q5_codecs.cc).
foreach(codec dct_decode:1 jpx_decode:2 ccitt_decode:3 ccitt_round_trip:4)
  string(REPLACE ":" ";" pair ${codec})
  list(GET pair 0 name)
  list(GET pair 1 number)
  tessel_add_fuzzer(q5_${name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/q5_codecs.cc LIBS q5_core)
  if(TARGET fuzz_q5_${name})
    target_compile_definitions(fuzz_q5_${name} PRIVATE CODEC=${number})
  elseif(TARGET fuzz_q5_${name}_replay)
    target_compile_definitions(fuzz_q5_${name}_replay PRIVATE CODEC=${number})
  endif()
endforeach()
