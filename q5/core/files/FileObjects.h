// PostScript file objects and the streams behind data sources and targets.
//
// A file object's value is the VM reference of its stream. File objects made
// here are remembered by the current save level, so that restore and the end
// of a job close the streams opened inside them.
#pragma once

#include "q5/core/filters/Filter.h"

namespace q5 {

// Type bytes of the file objects made here.
constexpr std::uint8_t LITERAL_FILE_TYPE = 0x0B;      // filter results: literal, unlimited
constexpr std::uint8_t EXEC_READONLY_FILE_TYPE = 0x6B;  // files on a handle: executable, read-only
static_assert(LITERAL_FILE_TYPE == PSFILE && EXEC_READONLY_FILE_TYPE == (PSFILE | EXEC_BIT | ACCESS_READONLY));

// The save machinery's list of open streams. Until save and restore exist
// nothing records, and streams close only explicitly or at end of data.
struct OPEN_STREAM_REGISTRY {
  void (*record)(FILTER* stream) = nullptr;
};
extern OPEN_STREAM_REGISTRY open_stream_registry;
void register_open_stream(FILTER* stream);

// Registers the stream and pushes a literal file object for it.
void push_file_object(FILTER* stream);
// A new SUBFILE on the handle (16 KB buffer, position = the handle's offset)
// as an executable read-only file object, registered. Closing it (also at
// end of data) turns it into a CLOSEDFILTER. It does not own the main input
// stream's handle; on that handle it reads the same section, from where the
// main input stands.
void make_file_object(OBJ* out, int handle);

// The operand at the depth must be a string, a file or a procedure:
// typecheck otherwise, stackunderflow when missing.
void check_data_source(int depth);
// A string gives a new STRINGSOURCE over all its bytes; a file its own
// stream; anything else typecheck.
FILTER* make_source(const OBJ& value);
// A string gives a STRINGTARGET writing from its start; a file its own
// stream; anything else typecheck.
FILTER* make_target(const OBJ& value);

}  // namespace q5
