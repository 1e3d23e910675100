# Writes the VM image beside the program: the start-up PostScript followed by
# quit, run under /savevm (quit then writes the image and ends with status 0).
# Variables: Q5 (the program), STARTUP (the start-up file), WORK (a folder for
# the run's input file).
configure_file(${STARTUP} ${WORK}/q5savevm.ps COPYONLY)
file(APPEND ${WORK}/q5savevm.ps "\nquit\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${Q5} /silent /savevm ${WORK}/q5savevm.ps
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Writing the VM image failed (status ${status}):\n${out}${err}")
endif()
