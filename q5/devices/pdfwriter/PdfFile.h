// The PDF writer's document layer: objects built in memory and numbered,
// equal objects merged by their MD5 digest, streams deflated when
// finished, resource names per content stream, the fixed objects of a new
// document, and the cross-reference stream that ends the file with the
// /ID strings stamped as a work file.
//
// Objects are written as soon as they are complete (their buffers released
// then), so a long job holds only the objects still open, not the whole
// document. An update ("/spdf") is written as a separate file whose offsets
// count from the end of the input, to be appended to it unchanged.
//
// The output goes to a temporary file made with O_EXCL in the output's
// folder and renamed over the final name only when the document is
// complete; a write error, an offset past what the 4-byte cross-reference
// field holds, or an abandoned document removes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfio/crypto/MD5.h"
#include "platform/FaultCleanup.h"

namespace q5 {

// ---- text of values ----

// At most six decimals, cut at the sixth (printed to seven and the seventh
// dropped), trailing zeros and a bare point removed; "0" below 0.000001 in
// magnitude, "999999" or "-999999" from 1000000 up.
std::string format_number(double x);

class PDFOBJ;

// format_number and a blank; nothing when `o` is null.
void write_number(double x, PDFOBJ* o);
// A literal string with escapes; a string of 1024 bytes or more prints
// "%% too big string" and raises undefinedresult.
void write_pdf_string(const unsigned char* bytes, std::size_t length, PDFOBJ* o);
// The string's bytes with the same escapes, without the parentheses.
void put_pdf_string_bytes(const unsigned char* bytes, std::size_t length, std::string& out);
// Name characters with #XX escapes (the caller writes the "/").
void write_pdf_name(std::string_view chars, PDFOBJ* o);

// ---- objects ----

class PDFOBJ {
public:
  PDFOBJ() = default;
  explicit PDFOBJ(bool stream) {
    if (stream) dict_ = std::make_unique<std::string>("<<");
  }

  void put(std::string_view text) { data_.append(text); }
  void put_char(char c) { data_.push_back(c); }
  // The object's bytes (for a stream: the stream data until finish_stream).
  const std::string& bytes() const { return data_; }
  std::string& buffer() { return data_; }
  std::size_t length() const { return data_.size(); }

  // A stream object's dictionary being built (no closing ">>"); null for
  // other objects and after finish_stream.
  std::string* dict() { return dict_.get(); }
  bool has_dict() const { return dict_ != nullptr; }

  // Closes the stream: deflates the data when `compress` (data of 25 bytes
  // or fewer only gets CR LF), adds /Length, frames the data and makes the
  // whole the object's bytes. Nothing for an object without dictionary.
  void finish_stream(bool compress);

  // The object's bytes go (after writing) to the document digest; the
  // buffer is then released.
  void release() { std::string().swap(data_); }

  std::int32_t objnum = 0;
  std::int64_t offset = 0;  // file offset plus the offset base, once written
  bool written = false;
  // Binary data whose length a reader checks (the cross-reference
  // stream): short data is not padded with CR LF inside its /Length.
  bool exact_length = false;

private:
  std::string data_;
  std::unique_ptr<std::string> dict_;
};

// Deflates a stream object's data in place (level 6, 12 window bits,
// memory level 8) and adds "/Filter/FlateDecode" and CR LF; data of 25
// bytes or fewer only gets CR LF. Initialisation failure leaves the data
// as it is, without a filter.
void deflate_stream(PDFOBJ& o);

// ---- merging ----

// MD5 digests of registered objects and their numbers: open addressing,
// the size doubling when half full (from 16), the home slot the digest's
// first four bytes read little-endian.
class DIGESTTABLE {
public:
  static constexpr std::size_t INITIAL_SIZE = 16;
  using DIGEST = std::uint8_t[16];

  // The number registered for the digest, or 0.
  std::int32_t find(const DIGEST digest) const;
  // Enters a digest (the caller found it absent).
  void insert(const DIGEST digest, std::int32_t objnum);
  // Every entry numbered n or more becomes empty; the rest are found as before.
  void forget_from(std::int32_t n);
  void clear();
  std::size_t size() const { return slots_.size(); }
  std::size_t count() const { return count_; }
  // The slot a digest starts its search at (for tests of collisions).
  static std::size_t home_slot(const DIGEST digest, std::size_t size);

private:
  struct ENTRY {
    std::uint8_t digest[16];
    std::int32_t objnum;  // 0: empty
  };
  void grow();
  void place(const ENTRY& e);
  std::vector<ENTRY> slots_;
  std::size_t count_ = 0;
};

// ---- the document ----

// Resource categories in their written order.
enum RESOURCE_CATEGORY : int { RES_PATTERN, RES_COLORSPACE, RES_EXTGSTATE, RES_FONT, RES_SHADING, RES_XOBJECT };

// What an update is appended to: the input's last cross-reference offset,
// its length, its highest object number + 1 and its /Root's number.
struct PDF_UPDATE_BASE {
  std::int64_t prev = 0;
  std::int64_t length = 0;
  std::int64_t size = 0;
  std::int32_t root = 0;
  std::int32_t pages = 0;  // the input's page count
};
// The PDF reader's answer for the current input: 0 when no PDF is being
// run, -1 when it is encrypted, 1 with the base filled. The reader, a
// module above this one, installs it.
inline int (*pdf_update_base_hook)(PDF_UPDATE_BASE* base) = nullptr;
// Whether the PDF input met transparency on the page being run (the page
// information's /Transparency); installed by the reader too.
inline bool (*pdf_input_transparency)() = nullptr;

// A temporary output file made with O_EXCL.
struct TEMP_OUTPUT {
  int fd = -1;
  std::filesystem::path path;
};
// Makes "$pdf000$.$$$" .. "$pdf999$.$$$" in the folder, the first that does
// not exist; when all do, a fresh name of the same family. Never opens an
// existing file. Nothing when the folder refuses.
std::optional<TEMP_OUTPUT> create_temp_output(const std::filesystem::path& folder);

class PDFFILE {
public:
  PDFFILE() = default;
  PDFFILE(const PDFFILE&) = delete;
  PDFFILE& operator=(const PDFFILE&) = delete;
  ~PDFFILE();

  // Starts a document on the temporary file (which it owns from now on):
  // a new one with its header and the catalog, page tree and page labels
  // (objects 1 to 3), or an update of `base` (update mode). False when the
  // update base is refused.
  bool open(TEMP_OUTPUT file, const PDF_UPDATE_BASE* update);
  bool is_open() const { return open_; }
  bool update_mode() const { return update_; }

  PDFOBJ* new_object();
  PDFOBJ* new_stream_object();
  static std::unique_ptr<PDFOBJ> new_unnumbered_object() { return std::make_unique<PDFOBJ>(false); }
  static std::unique_ptr<PDFOBJ> new_unnumbered_stream_object() { return std::make_unique<PDFOBJ>(true); }
  // Numbers and writes an unnumbered object, or drops it when an object of
  // the same bytes was registered before; the number either way.
  std::int32_t register_object(std::unique_ptr<PDFOBJ> o);
  // Writes a numbered object now (once).
  void write_object(PDFOBJ* o);
  void write_objects();
  // The object of a number (null for a free one or one outside the table).
  PDFOBJ* object(std::int32_t objnum);
  // Every object numbered n or more becomes a free entry of the
  // cross-reference (a dropped page's objects) and is no longer merged.
  void drop_from(std::int32_t n);

  // Resources of the current scope.
  std::int32_t add_resource(int category, std::int32_t objnum, std::int32_t name = -1);
  void write_resources(PDFOBJ* o);
  // A scope nested in the current one (a pattern cell's resources): it
  // starts after the resources entered so far; the enclosing scope's start
  // is returned for end_scope, which drops the nested scope's entries.
  std::size_t begin_scope() {
    const std::size_t enclosing = scope_start_;
    scope_start_ = resources_.size();
    return enclosing;
  }
  void end_scope(std::size_t enclosing) {
    resources_.resize(scope_start_);
    scope_start_ = enclosing;
  }
  void reset_scope() {
    scope_start_ = 0;
    resources_.clear();
  }

  // Ends the document: the fixed objects closed, every object written, the
  // cross-reference stream with `trailer_extra` in its dictionary, the file
  // renamed to `final_name` (replacing a file there). With an empty
  // final name the document is abandoned instead. Nothing when not open.
  void close_catalog(std::string_view trailer_extra, const std::filesystem::path& final_name);
  // Closes and removes the temporary file; nothing when not open.
  void abandon();
  // The /ID value of the bytes written so far, stamped.
  std::string make_id();

  PDFOBJ* catalog = nullptr;
  PDFOBJ* page_tree = nullptr;
  PDFOBJ* page_labels = nullptr;
  std::int32_t page_count = 0;
  std::int32_t first_number() const { return first_; }
  std::int32_t next_number() const { return next_; }
  std::int32_t root_number() const { return root_; }
  const DIGESTTABLE& digests() const { return digests_; }
  const std::filesystem::path& temp_path() const { return file_.path; }
  // Where the next byte goes in the file (without the offset base).
  std::int64_t position() const { return position_; }

  // Offsets past this do not fit the cross-reference's 4-byte field.
  static constexpr std::int64_t MAX_OFFSET = 0xFFFFFFFFLL;

private:
  PDFOBJ* store(std::unique_ptr<PDFOBJ> o);
  static constexpr std::size_t kBufferSize = 1u << 16;
  void emit(std::string_view bytes);
  void write_all(std::string_view bytes);
  void flush();
  [[noreturn]] void fail(const char* format);
  void write_xref_stream(std::string_view trailer_extra);
  std::string stamped_id();

  bool open_ = false;
  bool update_ = false;
  TEMP_OUTPUT file_;
  platform::FaultRemoval fault_removal_;  // the temporary file, while it is written
  std::int64_t position_ = 0;
  std::int64_t offset_base_ = 0;
  std::int64_t prev_xref_ = 0;
  std::int32_t first_ = 1;
  std::int32_t next_ = 1;
  std::int32_t root_ = 0;
  std::vector<std::unique_ptr<PDFOBJ>> table_;
  PDFIO::MD5Context digest_{};
  DIGESTTABLE digests_;
  struct RESOURCE {
    int category;
    std::int32_t name;
    std::int32_t objnum;
  };
  std::vector<RESOURCE> resources_;
  std::size_t scope_start_ = 0;
  std::string out_;
};

// The writer's settings.
bool deflate_pdf();

}  // namespace q5
