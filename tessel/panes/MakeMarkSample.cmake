# Converts one of the mark pages' sample pictures to a work file with q5 and
# puts it in each of the given folders.
# Variables: Q5 (the program), SOURCE (the PostScript program), WORK (a
# scratch folder), NAME (the work file's name), FOLDERS (where it goes,
# separated by "|").
file(MAKE_DIRECTORY ${WORK})
get_filename_component(stem ${NAME} NAME_WE)
configure_file(${SOURCE} ${WORK}/${stem}.ps COPYONLY)
file(REMOVE ${WORK}/${NAME})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${Q5} /silent /r=300 /findtrim /ppdf ${stem}.ps
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/${NAME})
  message(FATAL_ERROR "Converting ${SOURCE} failed (status ${status}):\n${out}${err}")
endif()
string(REPLACE "|" ";" folders "${FOLDERS}")
foreach(folder ${folders})
  file(COPY ${WORK}/${NAME} DESTINATION ${folder})
endforeach()
