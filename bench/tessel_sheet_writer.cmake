# The sheet PDF writer with many placed pages and many crop marks on one
# sheet: the time per page and per mark must stay flat as they grow; so
# must the look at the placed work files before an output, per file.
tessel_add_benchmark(tessel_sheet_writer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessel_sheet_writer.cc
  LIBS tessel_output workfile_fixtures)
