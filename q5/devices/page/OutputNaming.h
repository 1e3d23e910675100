// The names of the files the writers deliver. The naming itself is
// PostScript (statusdict's generateoutputfilename and getpagecolorinfo),
// so presets and scripts can change it without touching the program; this
// side publishes the facts of the page in statusdict, runs the two
// procedures and takes back the file name, the page number for the host
// and the page's separation name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace q5 {

struct OUTPUT_NAME {
  std::string file;        // full path of the output file
  std::int32_t page = 0;   // the page number reported to the host
  std::string separation;  // empty for a composite page
  // The name q5's own naming gives the page, whatever the procedures gave:
  // the output base name, ".", the page number counted from the "/start="
  // number, "." and the separation handed in when there is one, and the
  // extension (what the start-up's generateoutputfilename makes).
  std::string standard;
  // The name is the one that the naming procedure of the operator's set-up
  // made: the procedure the host's parameter file left in force when the
  // host's input (the job) began, still in force, and its name taken back
  // as it made it. The job's own PostScript did not choose it.
  bool operators = false;
};

// Names the page being shown: statusdict's /outputbasename,
// /inputfilename, /pagenumberoffset, /showpagecount, /outputseparationname
// and /outputextension are set, then generateoutputfilename and
// getpagecolorinfo run with statusdict begun. They must leave a string, an
// integer and a string (typecheck otherwise; invalidaccess for a string
// that cannot be read). The result also goes to page_naming for the
// host's page-done report, with the page counter as the input page.
OUTPUT_NAME make_output_name(std::string_view extension, std::optional<std::string_view> separation);
// make_output_name for a page a writer is about to write, its file checked
// by check_output_target against the standard name.
OUTPUT_NAME make_writable_output_name(std::string_view extension, std::optional<std::string_view> separation);

// Called by a writer with the file it is about to write at `path` before
// anything of it is written, `standard` being the name q5's own naming gives
// that file and `operators` whether the operator's naming procedure gave
// the name (OUTPUT_NAME::operators). A user's files are not q5's to replace,
// so the file is refused with "Cannot create output file: <path> ..." and
// the reason when
// - it is an input file of the run, however the name reached it (ioerror;
//   the message says "name another output with /o=" only where q5 made the
//   name, and otherwise that the job's PostScript or the converter's output
//   file pattern chose it);
// - it is the comment file of "/%=" or the image of "/savevm", which two
//   outputs of one run cannot share (ioerror; worded as for an input, and
//   adding "another comment file with /%=" as the other way out);
// - it lies where the access policy lets no output be written
//   (invalidfileaccess);
// - it exists, this run did not make it, and the name is neither the one
//   "/o=" gave, nor the standard one, nor the operator's procedure's: a
//   name that the job's own PostScript chose may create a file or replace
//   one the run made, as the file operator may (ioerror).
void check_output_target(const std::string& path, const std::string& standard, bool operators);

// The file-name part of a path: what follows its last "/".
std::string_view file_name_part(std::string_view path);
// The input file being run, as the devices learn it at begin_file.
void note_input_file(const char* name);

// Called by a writer right before it puts a finished output file in place
// at `path`: warns when this run has already written a file of that name
// (two outputs named alike would silently become one), or when a file of
// that name exists that the user did not name with /o= (the naming cut an
// extension or the default name met an older file).
void check_output_replacement(const std::string& path);
// Called by a writer once its output is in place at `path`: the run made
// it, so a name the job chose may replace it later in the run.
void note_output_written(const std::string& path);

void register_output_naming();

}  // namespace q5
