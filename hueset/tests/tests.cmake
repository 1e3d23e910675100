# Tests of the colour-book library. Included from hueset/CMakeLists.txt.

set(_t ${CMAKE_CURRENT_SOURCE_DIR}/tests)

# The public interface of the real library, linked like any user links it.
tessel_add_test(hueset_tests SOURCES ${_t}/HuesetTest.cc ${_t}/CmykToRgbTest.cc LIBS hueset)

# The book-file path: a variant of the library built from made-up book files
# written here at configure time. The rows are invented test values, not
# colour data; they exist to exercise the generator and the matching rules
# on names the reference rows do not cover.
set(_books ${CMAKE_CURRENT_BINARY_DIR}/testbooks)
file(MAKE_DIRECTORY ${_books})
string(ASCII 9 TAB)
function(_hueset_test_book file)
  set(text "# made-up rows for the hueset tests\n")
  foreach(row ${ARGN})
    string(REPLACE "|" "${TAB}" row "${row}")
    string(APPEND text "${row}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${_books}/${file} CONTENT "${text}")
endfunction()
_hueset_test_book(pantone-process.tsv "1-1|0|5|100|0" "1-2|0|10|100|0")
_hueset_test_book(pantone-uncoated.tsv "100|0|0|45|0" "Warm Red|8|7|6|5")
_hueset_test_book(focoltone.tsv "1000|15|30|50|25" "1001|20|20|20|20" "1002|1|2|3|4")
_hueset_test_book(trumatch.tsv "1-a|1|1|1|1" "1-a1|0|90|40|6")
_hueset_test_book(pantone-coated.tsv
  "100|0|0|51|0" "185|11|22|33|44" "Black 2|1|2|3|4" "Cool Gray 1|5|6|7|8" "Warm Red|9|10|11|12"
  "Yellow 012|13|14|15|16")
_hueset_test_book(dic.tsv "1p|0|16|17|0" "2p|1|1|1|1" "10p|2|2|2|2" "101p|10|20|30|40")
_hueset_test_book(toyo.tsv "0001pc |33|90|3|0" "0002pc|3|3|3|3" "0010pc |12.5|0.005|99.99|100")
hueset_add_library(hueset_testbooks BOOKS_DIR ${_books} COUNTS 2 6 2 4 3 3 2)
tessel_add_test(hueset_testbooks_tests SOURCES ${_t}/BookFileTest.cc LIBS hueset_testbooks)

# The generator refuses what it cannot read, naming the file and line.
file(CONFIGURE OUTPUT ${_books}/bad/short.tsv CONTENT "# comment\n1p${TAB}1${TAB}2${TAB}3\n")
file(CONFIGURE OUTPUT ${_books}/bad/percent.tsv CONTENT "1p${TAB}1${TAB}2${TAB}3${TAB}4\n2p${TAB}1${TAB}2${TAB}101${TAB}4\n")
file(CONFIGURE OUTPUT ${_books}/bad/text.tsv CONTENT "1p${TAB}1${TAB}2${TAB}3${TAB}4\n\n2p${TAB}1${TAB}x${TAB}3${TAB}4\n")
string(ASCII 8 BACKSPACE)
file(CONFIGURE OUTPUT ${_books}/bad/control.tsv CONTENT "1${BACKSPACE}p${TAB}1${TAB}2${TAB}3${TAB}4\n")
foreach(bad "short|1|short.tsv:2: 4 fields" "percent|2|percent.tsv:2: yellow amount 101 is above 100"
            "text|2|text.tsv:3: magenta amount 'x' is not a percentage"
            "control|1|control.tsv:1: colour name holds control character 0x08"
            "count|3|dic.tsv: 4 colours, expected 3")
  string(REPLACE "|" ";" bad "${bad}")
  list(GET bad 0 name)
  list(GET bad 1 count)
  list(GET bad 2 message)
  set(input ${_books}/bad/${name}.tsv)
  if(name STREQUAL "count")
    set(input ${_books}/dic.tsv)
  endif()
  add_test(NAME hueset_books.refuses_${name}
    COMMAND Python3::Interpreter ${HUESET_BOOKS_TOOL} --array kBad --count ${count} ${input}
            ${CMAKE_CURRENT_BINARY_DIR}/bad_${name}.inc)
  set_tests_properties(hueset_books.refuses_${name} PROPERTIES LABELS unit
    PASS_REGULAR_EXPRESSION "${message}")
endforeach()

# Exactly the six names leave the library, under the right soname.
add_test(NAME hueset.exports
  COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:hueset> -DSONAME=libhueset.so.1
          -P ${_t}/CheckExports.cmake)
set_tests_properties(hueset.exports PROPERTIES LABELS unit)

# The committed RGB table is exactly what its generator makes.
add_test(NAME hueset.rgb_table_reproducible
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/hueset_rgbtable.py
          --check ${CMAKE_CURRENT_SOURCE_DIR}/RgbTable.inc)
set_tests_properties(hueset.rgb_table_reproducible PROPERTIES LABELS unit)
