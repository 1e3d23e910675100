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
};

// Names the page being shown: statusdict's /outputbasename,
// /inputfilename, /pagenumberoffset, /showpagecount, /outputseparationname
// and /outputextension are set, then generateoutputfilename and
// getpagecolorinfo run with statusdict begun. They must leave a string, an
// integer and a string (typecheck otherwise; invalidaccess for a string
// that cannot be read). The result also goes to page_naming for the
// host's page-done report, with the page counter as the input page.
OUTPUT_NAME make_output_name(std::string_view extension, std::optional<std::string_view> separation);
// make_output_name for a page a writer is about to write: a name the
// access policy does not let the program write is invalidfileaccess.
OUTPUT_NAME make_writable_output_name(std::string_view extension, std::optional<std::string_view> separation);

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

void register_output_naming();

}  // namespace q5
