// The PDF reader's document layer: one open PDF file (PDFREADER), its chain
// of cross-reference sections, the objects loaded on demand into the
// cross-reference entries, and the stream data opened through decryption
// and filters.
//
// Objects are parsed by the interpreter's data scanner and held as ordinary
// OBJ values. An entry's cell is a MARK (its value the entry kind) until the
// object is loaded; the first store into it goes through save_store, so the
// restore at the end of a page turns objects loaded inside the page back
// into unloaded entries.
//
// Damage is met by repair where the format allows: object headers and the
// "xref" keyword are searched around wrong offsets, backwards in doubling
// windows and finally through the whole file (through an index of every
// "n g obj" header, built once), and objects missing from the
// cross-reference are searched for by their header.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdfio/crypto/CryptState.h"
#include "q5/core/language/Matrix.h"
#include "q5/core/vm/Obj.h"
#include "q5/graphics/paths/Path.h"
#include "q5/pdf/PdfState.h"

namespace q5 {

class FILTER;
class SUBFILE;
struct IMAGE_ARGS;

// Entry kinds (the value of an unloaded cell's MARK).
constexpr std::uint32_t XREF_KIND_TABLE = 0;
constexpr std::uint32_t XREF_KIND_STREAM = 1;
constexpr std::uint32_t XREF_KIND_OBJSTM = 2;
constexpr std::uint32_t XREF_LOADING = 255;

// The total number of entries over all sections stays below this.
constexpr std::int64_t MAX_XREF_ENTRIES = 16777216;
// Highest object number a reference can carry.
constexpr std::int32_t MAX_PDF_OBJECT_NUMBER = 8388607;
// Offsets are kept in 48 bits; a larger one is a wrong offset like any other.
constexpr std::int64_t MAX_XREF_PLACE = (std::int64_t{1} << 48) - 1;
// How deep loading an object may load further objects (an indirect /Length
// of a stream whose own length is indirect, and so on).
constexpr int MAX_LOAD_DEPTH = 200;
// How deep forms may nest, and reference XObjects (documents open at once
// besides the input).
constexpr std::size_t MAX_FORM_DEPTH = 32;
// How many forms one page may draw: forms drawing the next one several
// times over multiply within the nesting limit to billions of draws.
constexpr std::int64_t MAX_FORM_DRAWS_PER_PAGE = std::int64_t{1} << 16;
constexpr int MAX_REFERENCE_DEPTH = 4;

struct XREFENTRY {
  OBJ cell;                  // MARK with the kind before loading, then the object
  std::uint32_t place_low;   // kinds 0 and 1: offset; kind 2: object stream number
  std::uint16_t place_high;
  std::uint16_t generation;

  std::int64_t place() const { return static_cast<std::int64_t>(place_low) | (std::int64_t{place_high} << 32); }
  void set_place(std::int64_t p) {
    if (p < 0) p = 0;
    if (p > MAX_XREF_PLACE) p = MAX_XREF_PLACE;
    place_low = static_cast<std::uint32_t>(p);
    place_high = static_cast<std::uint16_t>(p >> 32);
  }
};
static_assert(sizeof(XREFENTRY) == 16, "an entry is one object cell and eight bytes of place and generation");

// One cross-reference subsection, allocated with its entries in VM (so that
// save_store can record the cells).
struct XREFBLOCK {
  XREFBLOCK* next;
  std::int64_t first;
  std::int32_t count;
  std::int32_t spare;
  XREFENTRY* entries() { return reinterpret_cast<XREFENTRY*>(this + 1); }
  std::size_t bytes() const { return sizeof(XREFBLOCK) + sizeof(XREFENTRY) * static_cast<std::size_t>(count); }
};
static_assert(sizeof(XREFBLOCK) % 8 == 0, "entries follow the header 8-byte aligned");

// A parsed entry before its block is made.
struct XREFITEM {
  std::uint32_t kind;
  std::int64_t place;
  std::int64_t generation;
};

// The first and last character of a CID font's widths record: its widths
// come from the descendant's /W array.
constexpr std::int32_t CID_WIDTHS = -123456;

// What a show needs of the font dictionary's widths, built at each show.
struct FONTWIDTHS {
  OBJ widths = null_obj();     // /Widths, or the descendant's /W (null when none)
  OBJ descendant = null_obj(); // the first descendant font (its /DW)
  std::int32_t first = 0, last = -1;
  // Glyph space to text space: [0.001 0 0 0.001 0 0], or a Type 3 font's matrix.
  double glyph_matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  double word_extra = 0;  // (Tc + Tw) / Tfs
  double char_extra = 0;  // Tc / Tfs
  double missing_width = 0;  // the descriptor's /MissingWidth
  bool has_widths = false;
  bool pushed_resources = false;  // a Type 3 font's /Resources are on the resource stack
};

// The glyph outlines of a text object's clipping modes, in order.
struct TEXT_CLIP {
  std::vector<PATHREF> parts;
  bool empty() const { return parts.empty(); }
  void add(PATHREF glyph);
  // All of them as one path (the clip emptied).
  PATHREF take();
};

class PDFREADER {
public:
  PDFREADER();
  ~PDFREADER();
  PDFREADER(const PDFREADER&) = delete;
  PDFREADER& operator=(const PDFREADER&) = delete;

  // The input: a PDF file opened for reading (false when it cannot be). The
  // reader reads it through a SUBFILE of its own and closes it with close().
  bool set_input_path(const char* path);
  // The same on a copy of an open handle (the caller keeps the original).
  bool set_input_handle(int fd);
  // Reads the header, the cross-reference chain and the trailer, then sets up
  // the security handler. Errors unwind with their status.
  void open();
  // The cross-reference chain, the trailer and the security handler of an
  // input whose header has been read.
  void open_body();
  // Forgets everything the record holds and closes the input.
  void close();

  // ---- Objects ----
  // The cache cell of the object a PDFREF names (loading it when needed).
  OBJ* load_object(const OBJ* ref);
  // A PDFREF becomes a copy of its object; anything else stays.
  int resolve(OBJ* o);
  void resolve_ptr(OBJ** o);
  void push_resolved(const OBJ* o);

  // Dictionary access by system-name index (see the comment in PdfReader.cc).
  OBJ* get(const OBJ& dict, int nameidx);
  // The same for any key (resource names).
  OBJ* get_key(const OBJ& dict, const OBJ& key);
  std::int32_t get_int(const OBJ& dict, int nameidx);
  int get_bool(const OBJ& dict, int nameidx, int dflt);
  void get_typed(OBJ* out, const OBJ& dict, int nameidx, int type);
  OBJ* get_typed_opt(const OBJ& dict, int nameidx, int type);

  // Makes dst an executable file object delivering the decoded data of a
  // stream dictionary read from this file.
  void open_stream(OBJ* dst, const OBJ& dict, int progress_weight = 0);

  // Every object number present in some section, in-use entries only
  // (kinds 1 and 2, and table lines marked "n"), ascending and unique.
  std::vector<std::int32_t> in_use_objects() const;
  // One more than the highest object number of all blocks.
  std::int64_t size_of_xref() const;
  bool encrypted() const { return string_crypt.key_length > 0 || stream_crypt.key_length > 0; }
  std::int64_t file_length() const { return file_length_; }

  // ---- Members (in the order of the record they stand for) ----
  PDFREADER* outer = nullptr;
  OBJ input;       // PSFILE over the reader's SUBFILE
  OBJ trailer;
  OBJ last_token;
  OBJ root;
  XREFBLOCK* xref = nullptr;
  std::int64_t startxref = 0;
  std::int32_t page_total = 0;  // the document's pages, once the page run has counted them
  int version = 0;
  int xref_is_stream = 0;
  PDFIO::CryptState string_crypt;
  PDFIO::CryptState stream_crypt;

  // ---- Pages (PdfPages.cc) ----
  // The page dictionary of 0-based page n, or an integer object with the
  // number of pages counted when n is beyond the last. The resource stack
  // then holds the /Resources from the root down to the page.
  void find_page(OBJ* out, std::int32_t n);
  void push_resources(const OBJ& node);
  // The catalog's /Pages is the page `node`: `node` becomes the root its
  // /Parent chain leads to (true), or stays the document's only page
  // (false). Warns once a file.
  bool mended_page_tree_root(OBJ& node);
  // Runs pages from .. to - 1 (within the page selection); false when an
  // error ended the loop, so that pages are missing.
  bool run_pages(std::int32_t from, std::int32_t to);
  // Adds the page's /Annots to annotations_not_drawn.
  void count_annotations(const OBJ& page);
  std::int64_t annotations_not_drawn = 0;
  // One page without selection, device notice or showpage (a page of a
  // referenced document); false on an error.
  bool run_page(std::int32_t n);
  // The PDF graphics state of a page start.
  void reset_pdf_state();

  // ---- Content streams (PdfContent.cc) ----
  // 0 when the stream ended normally, else the status of the error that
  // ended it (reported, the operands cleared).
  int run_content(const OBJ& stream, int weight);
  void paint_path(int flags);
  void install_color(int slot);
  void set_colorspace(int slot);
  void set_colorspace_by_name(const char* name, int slot);
  void set_color(int slot);
  // The pattern on the stack made a PostScript one (see PdfContent.cc).
  void translate_pattern();
  void capture_color(int slot);
  // q and Q; the saved states follow the interpreter's graphics-state stack.
  void push_state();
  void pop_state();
  // Pops a name and pushes its resource of the category (see PdfContent.cc).
  void lookup_resource(const char* category);
  OBJ* find_resource(const OBJ& key, const OBJ& category);
  void store_resource(const OBJ& key, const OBJ& value, const OBJ& category);
  void set_extgstate();

  // ---- Text (PdfText.cc) ----
  // BT and ET.
  void begin_text();
  void end_text();
  // No text object open, no text clip (a page start).
  void reset_text();
  // Tf: pops the size and the font's resource name.
  void set_font();
  // The font dictionary (Tf, ExtGState /Font) becomes the state's font and
  // its PostScript font, made for size 1, the current font.
  void use_font(const OBJ& font, double size);
  // Td, T*.
  void move_text(double tx, double ty);
  void next_line();
  // Tj ('j'), TJ ('J'), ' and ".
  void show_text(int kind);
  void show_string(const OBJ& string, const FONTWIDTHS& w);
  // Moves the next glyph by (x, y) in the unit-font space of the show.
  void text_advance(double x, double y);
  void font_widths(FONTWIDTHS& w);
  // Says once a file per font dictionary that its /FirstChar and /Widths
  // overflow.
  void warn_widths_overflow(const OBJ& font, std::int32_t first);
  void stroke_text_path();
  // The width of the CID from a /W array; the descendant's /DW (else 1000)
  // when the array has none.
  double cid_width(const OBJ& w_array, std::int32_t cid, const OBJ& descendant);

  // ---- XObjects and inline images (PdfImages.cc) ----
  // Do: pops the name and draws its XObject; an error ends only the
  // XObject (reported with the page number).
  void do_xobject();
  // The form, image or image dictionary on top of the operand stack.
  void draw_form();
  void draw_image(FILTER* inline_source);
  // Page `page` of the PDF file `name` drawn in place.
  void run_reference(const std::string& name, std::int32_t page);
  void set_key_mask(const OBJ& array, int ncomp, IMAGE_ARGS& a, int bits);
  void open_stencil_mask(const OBJ& dict, IMAGE_ARGS& a);
  void open_soft_mask(const OBJ& dict, IMAGE_ARGS& a);
  // The operands since BI's mark, abbreviated keys expanded, as a dictionary.
  void expand_inline_keys();
  // ID: the inline image whose data follow in the content stream; an
  // error ends only the image. `base`: the stream's operand stack height.
  void inline_image(FILTER* content, std::int32_t base);

  PDFSTATE state{};
  std::vector<PDFSTATE> saved_states;
  std::size_t q_floor = 0;   // saved states a Q of the running stream may not take
  int compat_depth = 0;      // open BX sections
  int bt_depth = 0;
  // The CTM when the running show started, and the glyph outlines of the
  // clipping modes; their copies for a text object inside another one.
  MATRIX text_ctm, saved_text_ctm;
  TEXT_CLIP text_clip, saved_text_clip;
  std::vector<OBJ> resources;  // bottom = outermost
  MATRIX content_matrix;
  bool has_content_matrix = false;
  std::int32_t page_number = 0;  // of the page being run, from 1
  bool transparency_noted = false;  // "BM: ..." was printed on this page

  // ---- Pieces of open and load, used by the security handler and tests ----
  void skip_white();
  std::int64_t read_uint();
  // Locates text near pos (see PdfReader.cc); syntaxerror when missing. A
  // non-negative object number makes it the header of that object, which
  // the whole-file step finds through the header index.
  void find_token(std::int64_t pos, const std::string& text, std::int32_t number = -1, std::int32_t generation = 0);
  int detect_xref_kind(std::int64_t offset);

private:
  friend void pdf_gc_mark(int);
  friend struct PDFTOKENLOOP;

  SUBFILE* in() const;
  void seek(std::int64_t pos);
  std::int64_t tell() const;

  void read_xref_table(std::int64_t offset);
  void skip_entry_remark();
  void read_xref_stream(std::int64_t offset);
  int read_trailer_dict();
  int parse_indirect(std::int32_t number, std::int32_t generation, bool plain);
  void load_objstm(std::int64_t stream_number);
  void skip_stream_eol();
  bool endstream_at(std::int64_t pos);
  std::int64_t find_end_keyword(std::int64_t pos, bool endobj);
  void settle_stream_length(const OBJ& dict, std::int64_t data_pos, std::int32_t number, std::int32_t generation);
  void mark_stream(const OBJ& dict, std::int32_t number, std::int32_t generation);
  // `close_first` off leaves the file below the first filter open when the
  // chain is closed (an inline image's filters over the content stream).
  void apply_filters(OBJ* dst, const OBJ& dict, bool close_first = true);
  OBJ open_mask_data(const OBJ& dict, int height, int bits);
  void set_image_colorspace(const OBJ& space);

  std::int64_t count_entries() const { return total_entries_; }
  void append_block(std::int64_t first, const std::vector<XREFITEM>& items);
  XREFENTRY* prepend_entry(std::int32_t number, std::int32_t generation);
  XREFENTRY* find_entry(std::int32_t number, std::int32_t generation);
  void index_entry(std::uint32_t id, std::int64_t number, bool at_head);
  XREFBLOCK* new_block(std::int64_t first, std::int32_t count);
  void build_header_index();

  int fd_ = -1;
  std::int64_t file_length_ = 0;
  std::int64_t total_entries_ = 0;
  XREFBLOCK* xref_tail_ = nullptr;
  int load_depth_ = 0;
  // Entry lookup: entries by id, the first id of each object number in list
  // order and each id's successor of the same number.
  std::vector<XREFENTRY*> entries_;
  std::vector<std::uint32_t> next_same_;
  std::unordered_map<std::uint32_t, std::uint32_t> head_;
  std::unordered_map<std::uint32_t, std::uint32_t> tail_;
  // Whole-file index of object headers: (number << 16 | generation) -> the
  // position right after "obj" of the first such header.
  // Where the cross-reference streams were read: loaded as objects, they
  // are read as written (neither strings nor data encrypted).
  std::unordered_set<std::int64_t> xref_stream_offsets_;
  bool header_index_built_ = false;
  std::unordered_map<std::uint64_t, std::int64_t> header_index_;
  // Where each "endstream" and "endobj" keyword of the file begins,
  // ascending (built when a stream's /Length is first found wrong).
  bool keyword_index_built_ = false;
  std::vector<std::int64_t> endstream_index_, endobj_index_;
};

// The PDF input being run (null outside PDF input).
extern PDFREADER* curpdf;

// The core's resolver: loads a PDFREF through curpdf.
void resolve_pdfref_through_reader(OBJ* o);

// For the PDF writer's incremental update: 0 when no PDF is open (outputs
// cleared), -1 when the input is encrypted, else 1 with the outputs filled.
int pdf_update_base(std::int64_t* prev, std::int64_t* length, std::int64_t* size, OBJ* root);

// Runs the PDF file open on the handle page by page (the driver's "/pdf"
// runner): 0, or 1 when the file could not be read or pages were lost.
int pdf_run_file(int fd);
// Runs the PDFSupport procedure of that name to completion; false (and
// "Missing from PDFsupport: <name>") when the VM has none. A Ctrl+C that
// ends it throws the termination on, not returning as if it completed.
bool pdfsupport_call(const char* name);
// The systemdict operator runpdf and the PDFSupport operators.
void op_runpdf(OBJ*);
void register_pdf_content_operators();

// The name of an interpreter status in the reader's messages.
const char* pdf_error_name(int status);
// Says in words what made the reader raise `status` (an unknown filter,
// encryption it cannot open), for the report of that error.
void set_pdf_error_cause(int status, std::string cause);
// An error's text in a report: "<cause> (<name>)" when a cause was set for
// this status, else the name. The cause is forgotten.
std::string pdf_error_text(int status);

void pdf_reader_reset();
void pdf_gc_mark(int);

// Registers the reader's reset hook, saved setting, resolver and the
// password switch (from the program's module list).
void register_pdf_reader();

}  // namespace q5
