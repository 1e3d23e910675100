tessel_add_fuzzer(job_section SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/job_section.cc LIBS tessel_imposition workfile_fixtures)
tessel_add_fuzzer(mark_list SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mark_list.cc LIBS tessel_imposition)
tessel_add_fuzzer(template_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/template_file.cc LIBS tessel_imposition)
