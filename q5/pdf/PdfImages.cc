// XObjects and inline images: Do draws forms (their matrix, bounding box
// clip and own resources), reference XObjects (the first page of another
// PDF file drawn in place) and image XObjects with their colour-key,
// stencil and soft masks; BI ... ID ... EI draws inline images. Images are
// checked and described here and drawn by the interpreter's image_run.
//
// Every failure ends only the XObject or inline image it belongs to: it
// is reported with the page number, the operand stack and the graphics
// state go back to where they were, and the content stream goes on.
//
// Valid PDF the image machinery does not take directly is brought to it:
// 16-bit samples are cut to their high bytes, JPX data without
// /ColorSpace or /BitsPerComponent takes them from the code stream, and a
// soft mask's /Matte is ignored (the mask is kept).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "q5/core/files/AccessPolicy.h"
#include "q5/core/files/FileObjects.h"
#include "q5/core/filters/CcittFax.h"
#include "q5/core/filters/Filter.h"
#include "q5/core/filters/FilterKit.h"
#include "q5/core/filters/JpxDecode.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/language/Ctm.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/core/vm/Vm.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/state/GState.h"
#include "q5/pdf/PdfPrivate.h"
#include "q5/pdf/PdfReader.h"

namespace q5 {

namespace {

// Forms being drawn, outermost first: a form met again is a cycle.
std::vector<std::uint32_t> forms_drawing;
// Forms drawn on the current page, references' pages included.
std::int64_t forms_drawn = 0;

OBJ key(const char* text) { return name_obj(text); }

bool is_image_name(const OBJ& o, const char* text) { return o.objtype() == LITNAME && name_record(o)->view() == text; }

bool is_number(const OBJ& o) { return o.objtype() == xINT || o.objtype() == REAL; }

bool bool_of(PDFREADER& r, const OBJ& dict, const char* name) {
  OBJ* v = r.get_key(dict, key(name));
  if (!v) return false;
  if (v->objtype() != xBOOL) raise_typecheck();
  return v->value != 0;
}

// The class names filters report (each class returns one shared string,
// compared by text here to stay independent of where it lives).
bool filter_named(const FILTER* f, const char* name) { return f && std::strcmp(f->name(), name) == 0; }

// Keeps only the high byte of each pair: 16-bit samples as 8-bit ones.
class HIGHBYTEDECODE : public INLINE_DECODER<1024> {
public:
  using INLINE_DECODER::INLINE_DECODER;
  void fill() override {
    get_ptr = put_ptr = buf_start;
    std::uint8_t pairs[2 * BUFFER_SIZE];
    const std::size_t got = source->read(pairs, sizeof pairs);
    for (std::size_t i = 0; i + 1 < got; i += 2) *put_ptr++ = pairs[i];
    if (got < sizeof pairs) status = STREAM_AT_END;
  }
  void gc_mark(GC_MARKER& marker) override { mark_decoder(this, sizeof *this, marker); }
  const char* name() const override { return "HighByteDecode"; }
};

OBJ file_object(FILTER* f) { return make_obj(LITERAL_FILE_TYPE, vm_ref(f), 0, current_alloc_vm_byte()); }

// Width or Height of an image or mask dictionary: an integer of 1 to 65535.
int image_size(PDFREADER& r, const OBJ& dict, const char* name) {
  OBJ* v = r.get_key(dict, key(name));
  if (!v) raise_undefined();
  if (v->objtype() != xINT) raise_typecheck();
  const std::int32_t n = v->ivalue();
  if (n < 1 || n > 65535) raise_rangecheck();
  return n;
}

// n numbers of a PDF array (elements may be references); `at_least`: the
// first n of a longer one.
std::vector<double> numbers_of(PDFREADER& r, const OBJ& array_in, int n, bool at_least = false) {
  OBJ array = array_in;
  r.resolve(&array);
  if (!is_array_object(&array)) raise_typecheck();
  check_object_access(&array, NEED_READ);
  if (at_least ? array.size < n : array.size != n) raise_rangecheck();
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    OBJ e = *array_element(&array, i);
    r.resolve(&e);
    if (!is_number(e)) raise_typecheck();
    out.push_back(get_number(&e));
  }
  return out;
}

// Whether the stream's last filter is the one named (abbreviations too).
bool last_filter_is(PDFREADER& r, const OBJ& dict, const char* full, const char* abbreviation) {
  OBJ* f = r.get_key(dict, key("Filter"));
  if (!f) return false;
  OBJ last = *f;
  if (is_array_object(&last)) {
    if (last.size == 0) return false;
    last = *array_element(&last, last.size - 1);
    r.resolve(&last);
  }
  return is_image_name(last, full) || (abbreviation && is_image_name(last, abbreviation));
}

// A CCITT decoder at the top of a chain is told the rows it must deliver.
void set_ccitt_rows(const OBJ& file, int rows) {
  FILTER* f = file_stream(file);
  if (filter_named(f, "CCITTFaxDecode")) static_cast<CCITTFAXDECODE*>(f)->Rows = rows;
}

// Files an image opened, closed however it ends; the content stream an
// inline image reads from stays open.
struct OPENED_FILES {
  std::vector<OBJ> files;
  ~OPENED_FILES() {
    for (const OBJ& f : files)
      if (FILTER* s = file_stream(f)) run_framed([&] { s->close(); });
  }
};

// The colour space's own ranges serve as the decode array of a CIE-based
// image without /Decode.
std::vector<double> cie_ranges(int ncomp) {
  run_ps_operator("currentcolorspace");
  STACKOBJECT space(*opnd(1));
  op_pop(1);
  if (!is_array_object(&space.obj) || space.obj.size < 2) return {};
  const OBJ family = *array_element(&space.obj, 0);
  const OBJ dict = *array_element(&space.obj, 1);
  if (family.objtype() != LITNAME || dict.objtype() != DICT) return {};
  const std::string_view f = name_record(family)->view();
  const char* range = f == "CIEBasedA" ? "RangeA" : f == "CIEBasedABC" ? "RangeABC" : f == "CIEBasedDEF" ? "RangeDEF"
                    : f == "CIEBasedDEFG" ? "RangeDEFG" : nullptr;
  if (!range) return {};
  std::vector<double> out;
  OBJ* v = dict_get_any(dict, key(range));
  if (v && is_array_object(v) && v->size == 2 * ncomp) {
    for (int i = 0; i < 2 * ncomp; ++i) {
      OBJ e = *array_element(v, i);
      if (!is_number(e)) return {};
      out.push_back(get_number(&e));
    }
    return out;
  }
  for (int i = 0; i < ncomp; ++i) out.insert(out.end(), {0.0, 1.0});
  return out;
}

// The reader's own folder, for the relative file names of references.
std::filesystem::path reader_folder(int fd) {
  char buf[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::filesystem::path(std::string(buf, static_cast<std::size_t>(n))).parent_path();
}

bool same_file(int a, int b) {
  struct stat sa, sb;
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Reports an error that ended an XObject or inline image and goes on;
// an interrupt ends the whole file.
void report_drawing_error(int status, std::int32_t page, const std::string& what) {
  err_printf("%s error: %s (page %d)\n", what.c_str(), pdf_error_text(status).c_str(), page);
  forget_error_report();
  if (status == U_terminated) throw_unwind(U_terminated);
}

}  // namespace

void reset_form_draw_count() { forms_drawn = 0; }

// ---- Do ----

void PDFREADER::do_xobject() {
  check_stack_count(1);
  const std::int32_t height = op_count() - 1;
  const int gdepth = gstack_depth();
  const std::size_t states = saved_states.size();
  std::string name = "Do";
  if (opnd(1)->objtype() == LITNAME) name = std::string("Do /") + name_record(*opnd(1))->chars();
  const int status = run_framed([&] {
    lookup_resource("XObject");
    OBJ* x = opnd(1);
    load_if_pdfref(x);
    if (x->objtype() != DICT) raise_typecheck();
    check_object_access(x, NEED_READ);
    OBJ* subtype = get_key(*x, key("Subtype"));
    if (!subtype) raise_undefined();
    if (subtype->objtype() != LITNAME) raise_typecheck();
    if (is_image_name(*subtype, "Form")) {
      draw_form();
    } else if (is_image_name(*subtype, "Image")) {
      draw_image(nullptr);
    } else {
      out_printf("? XObject ?\n");
    }
  });
  if (op_count() > height) op_pop(op_count() - height);
  if (gstack_depth() > gdepth) grestore_to(gdepth);
  if (saved_states.size() > states) {
    state = saved_states[states];
    saved_states.resize(states);
  }
  if (status) report_drawing_error(status, page_number, name);
}

void PDFREADER::draw_form() {
  OBJ* top = opnd(1);
  if (top->objtype() != DICT) raise_typecheck();
  STACKOBJECT form(*top);
  const std::uint32_t id = form.obj.value;
  // A form inside itself would recurse without end; a deep chain of forms
  // would take the C stack.
  if (std::find(forms_drawing.begin(), forms_drawing.end(), id) != forms_drawing.end()) {
    out_printf("A form draws itself: drawn once\n");
    raise_limitcheck();
  }
  if (forms_drawing.size() >= MAX_FORM_DEPTH) raise_limitcheck();
  if (++forms_drawn > MAX_FORM_DRAWS_PER_PAGE) {
    if (forms_drawn == MAX_FORM_DRAWS_PER_PAGE + 1) out_printf("Too many forms on the page: the rest are not drawn\n");
    raise_limitcheck();
  }
  forms_drawing.push_back(id);
  struct POP_FORM {
    ~POP_FORM() { forms_drawing.pop_back(); }
  } pop_form;
  run_ps_operator("gsave");
  push_state();
  if (OBJ* m = get_key(form.obj, key("Matrix"))) {
    const std::vector<double> v = numbers_of(*this, *m, 6);
    MATRIX matrix;
    matrix.a = v[0], matrix.b = v[1], matrix.c = v[2], matrix.d = v[3], matrix.tx = v[4], matrix.ty = v[5];
    concat_ctm(matrix);
  }
  if (OBJ* b = get_key(form.obj, key("BBox"))) {
    OBJ box = *b;
    resolve(&box);
    if (!is_array_object(&box)) raise_rangecheck();
    const std::vector<double> v = numbers_of(*this, box, 4, true);
    run_ps_operator("newpath");
    const double pts[4][2] = {{v[0], v[1]}, {v[2], v[1]}, {v[2], v[3]}, {v[0], v[3]}};
    for (int i = 0; i < 4; ++i) {
      push_real(pts[i][0]);
      push_real(pts[i][1]);
      run_ps_operator(i == 0 ? "moveto" : "lineto");
    }
    run_ps_operator("clip");
  }
  run_ps_operator("newpath");
  OBJ* ref = get_key(form.obj, key("Ref"));
  OBJ* file = ref && ref->objtype() == DICT ? get_key(*ref, key("F")) : nullptr;
  if (file && file->objtype() == STRING) {
    const std::string path(reinterpret_cast<const char*>(string_bytes(*file)), static_cast<std::size_t>(file->size));
    op_pop(1);
    run_reference(path, 0);
  } else {
    if (!pdfsupport_call("pdfsupport_runstream")) raise_undefined();
  }
  pop_state();
  run_ps_operator("grestore");
}

// ---- Reference XObjects ----

void PDFREADER::run_reference(const std::string& name, std::int32_t page) {
  if (name.size() > 258 || name.empty()) raise_rangecheck();
  int depth = 0;
  for (PDFREADER* r = outer; r; r = r->outer) ++depth;
  if (depth >= MAX_REFERENCE_DEPTH) {
    out_printf("Reference XObjects nest too deep: %s\n", name.c_str());
    raise_limitcheck();
  }
  std::filesystem::path path(name);
  if (path.is_relative()) {
    const std::filesystem::path folder = reader_folder(fd_);
    if (!folder.empty()) path = folder / path;
  }
  // The file name comes from the document: it reaches only what the
  // input may read.
  check_file_access(path.string(), FILE_USE::read);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) raise_undefinedfilename();
  struct CLOSE_FD {
    int fd;
    ~CLOSE_FD() { ::close(fd); }
  } close_fd{fd};
  for (PDFREADER* r = this; r; r = r->outer) {
    if (r->fd_ >= 0 && same_file(r->fd_, fd)) {
      out_printf("Reference XObject refused: %s is already being drawn\n", name.c_str());
      raise_limitcheck();
    }
  }
  const CONSOLE_FILE_SCOPE said_for_this_file;
  auto* sub = new PDFREADER;
  struct END {
    PDFREADER* sub;
    PDFREADER* outer;
    ~END() {
      sub->close();
      delete sub;
      curpdf = outer;
    }
  } end{sub, this};
  sub->outer = this;
  if (!sub->set_input_handle(fd)) raise_ioerror();
  curpdf = sub;
  sub->open();
  sub->page_number = page_number;
  if (!sub->run_page(page)) raise_undefinedresult();
}

// ---- Images ----

void PDFREADER::set_key_mask(const OBJ& array_in, int ncomp, IMAGE_ARGS& a, int bits) {
  OBJ array = array_in;
  resolve(&array);
  check_object_access(&array, NEED_READ);
  if (array.size != ncomp && array.size != 2 * ncomp) raise_rangecheck();
  a.mask_color.clear();
  for (int i = 0; i < array.size; ++i) {
    OBJ e = *array_element(&array, i);
    resolve(&e);
    if (e.objtype() != xINT) raise_typecheck();
    // 16-bit samples reach the image as their high bytes.
    a.mask_color.push_back(bits == 16 ? e.ivalue() >> 8 : e.ivalue());
  }
  a.mask_invert = 0;
  a.masking = MASKING_COLOR_KEY;
  a.mask_width = a.width;
  a.mask_height = a.height;
}

OBJ PDFREADER::open_mask_data(const OBJ& dict, int height, int bits) {
  OBJ file;
  open_stream(&file, dict);
  set_ccitt_rows(file, height);
  if (bits == 16) {
    auto* f = new_stream<HIGHBYTEDECODE>(false, file_stream(file), true);
    file = file_object(f);
  }
  return file;
}

void PDFREADER::open_stencil_mask(const OBJ& dict, IMAGE_ARGS& a) {
  if (dict.objtype() != DICT) raise_typecheck();
  if (!bool_of(*this, dict, "ImageMask")) raise_typecheck();
  a.mask_width = image_size(*this, dict, "Width");
  a.mask_height = image_size(*this, dict, "Height");
  if (OBJ* bpc = get_key(dict, key("BitsPerComponent"))) {
    if (bpc->objtype() != xINT) raise_typecheck();
    if (bpc->ivalue() != 1) raise_rangecheck();
  }
  a.mask_invert = 0;
  if (OBJ* d = get_key(dict, key("Decode"))) {
    const std::vector<double> v = numbers_of(*this, *d, 2);
    a.mask_invert = v[0] > v[1];
  }
  a.mask_source = open_mask_data(dict, a.mask_height, 1);
  a.masking = MASKING_SEPARATE;
}

void PDFREADER::open_soft_mask(const OBJ& dict, IMAGE_ARGS& a) {
  if (dict.objtype() != DICT) raise_typecheck();
  OBJ* bpc = get_key(dict, key("BitsPerComponent"));
  if (!bpc) raise_undefined();
  if (bpc->objtype() != xINT) raise_typecheck();
  const int bits = bpc->ivalue();
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 12 && bits != 16) raise_rangecheck();
  a.mask_width = image_size(*this, dict, "Width");
  a.mask_height = image_size(*this, dict, "Height");
  // /Matte (pre-multiplied colour) is not used: the mask is kept as it is.
  a.mask_invert = 0;
  a.masking = bits == 1 ? MASKING_SEPARATE : MASKING_SOFT;
  std::vector<double> decode;
  if (OBJ* d = get_key(dict, key("Decode"))) decode = numbers_of(*this, *d, 2);
  if (a.masking == MASKING_SEPARATE) {
    // A 1-bit soft mask is opaque where its decoded value is 1.
    if (decode.empty() || (decode[0] == 0 && decode[1] == 1)) a.mask_invert = 1;
    else if (!(decode[0] == 1 && decode[1] == 0)) a.masking = MASKING_SOFT;
  }
  if (a.masking == MASKING_SOFT) {
    a.mask_bits = bits == 16 ? 8 : bits;
    a.mask_decode = decode;
  }
  a.mask_source = open_mask_data(dict, a.mask_height, bits);
}

void PDFREADER::set_image_colorspace(const OBJ& space) {
  if (space.objtype() == LITNAME) {
    ps_push(space);
    lookup_resource("ColorSpace");
  } else {
    ps_push(space);
    if (!pdfsupport_call("PDFtranslatecolorspace")) raise_undefined();
  }
  run_ps_operator("setcolorspace");
}

void PDFREADER::draw_image(FILTER* inline_source) {
  check_stack_count(1);
  if (opnd(1)->objtype() != DICT) raise_typecheck();
  STACKOBJECT dict(*opnd(1));
  const OBJ& d = dict.obj;
  const bool is_inline = inline_source != nullptr;
  const bool mask = bool_of(*this, d, "ImageMask");
  IMAGE_ARGS a;
  a.width = image_size(*this, d, "Width");
  a.height = image_size(*this, d, "Height");
  const bool jpx = !is_inline && last_filter_is(*this, d, "JPXDecode", nullptr);
  int bits = 1;
  OBJ* bpc = get_key(d, key("BitsPerComponent"));
  if (mask) {
    if (bpc) {
      if (bpc->objtype() != xINT) raise_typecheck();
      if (bpc->ivalue() != 1) raise_rangecheck();
    }
  } else if (jpx) {
    // The JPX decoder delivers 8-bit samples whatever the code stream holds.
    bits = 8;
  } else {
    if (!bpc) raise_undefined();
    if (bpc->objtype() != xINT) raise_typecheck();
    bits = bpc->ivalue();
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 12 && bits != 16) raise_rangecheck();
  }
  OBJ decode_array = null_obj();
  if (OBJ* dec = get_key(d, key("Decode"))) {
    decode_array = *dec;
    resolve(&decode_array);
    if (!is_array_object(&decode_array)) raise_typecheck();
  }
  op_pop(1);

  OPENED_FILES opened;
  run_ps_operator("gsave");
  OBJ data = null_obj();
  if (mask) {
    install_color(FILL_SLOT);
  } else {
    gstate.overprint = static_cast<std::uint8_t>(state.fill_overprint != 0);
    gstate.overprint_mode = static_cast<std::uint8_t>(state.overprint_mode != 0);
    OBJ* cs = get_key(d, key("ColorSpace"));
    if (cs) {
      set_image_colorspace(*cs);
    } else if (jpx) {
      // The code stream says: grey until the decoder has looked.
      set_image_colorspace(name_obj("DeviceGray"));
      open_stream(&data, d);
      opened.files.push_back(data);
      auto* decoder = static_cast<JPXDECODE*>(file_stream(data));
      if (!filter_named(decoder, "JPXDecode")) raise_undefinedresult();
      if (decoder->components() == 3) set_image_colorspace(name_obj("DeviceRGB"));
      else if (decoder->components() != 1) raise_rangecheck();
    } else {
      raise_undefined();
    }
  }
  const int ncomp = mask ? 1 : image_color_components();
  if (decode_array.objtype() != NULLTYPE) {
    a.decode = numbers_of(*this, decode_array, 2 * ncomp);
  } else if (!mask) {
    a.decode = cie_ranges(ncomp);
  }
  a.ncomp = ncomp;
  a.bits = mask ? (!a.decode.empty() && a.decode[0] > a.decode[1] ? -1 : 0) : (bits == 16 ? 8 : bits);
  if (mask) a.decode.clear();
  a.matrix.a = a.width, a.matrix.b = 0, a.matrix.c = 0, a.matrix.d = -a.height, a.matrix.tx = 0, a.matrix.ty = a.height;

  if (!is_inline) {
    OBJ* smask = get_key(d, key("SMask"));
    const bool has_smask = smask && !is_image_name(*smask, "None");
    if (has_smask) pdf_transparency_flags |= TRANSPARENCY_ALPHA;
    OBJ* m = get_key(d, key("Mask"));
    if (m && m->objtype() != NULLTYPE) {
      OBJ mo = *m;
      resolve(&mo);
      if (is_array_object(&mo)) {
        set_key_mask(mo, ncomp, a, bits);
      } else if (mo.objtype() == DICT) {
        open_stencil_mask(mo, a);
        opened.files.push_back(a.mask_source);
      } else {
        raise_typecheck();
      }
    } else if (has_smask && smask->objtype() == DICT) {
      open_soft_mask(*smask, a);
      opened.files.push_back(a.mask_source);
    }
    if (data.objtype() == NULLTYPE) {
      open_stream(&data, d);
      opened.files.push_back(data);
    }
    if (bits == 1 || mask) set_ccitt_rows(data, a.height);
  } else {
    OBJ content = file_object(inline_source);
    ps_push(content);
    apply_filters(&data, d, false);
    if (file_stream(data) != inline_source) opened.files.push_back(data);
  }
  if (bits == 16) {
    const bool over_content = file_stream(data) == inline_source;
    auto* f = new_stream<HIGHBYTEDECODE>(false, file_stream(data), !over_content);
    if (!over_content) opened.files.pop_back();
    data = file_object(f);
    opened.files.push_back(data);
  }
  a.sources.push_back(data);
  image_run(a);
  run_ps_operator("grestore");
}

// ---- Inline images ----

void PDFREADER::expand_inline_keys() {
  static constexpr std::pair<const char*, const char*> abbreviations[] = {
      {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"},    {"DP", "DecodeParms"}, {"F", "Filter"},
      {"H", "Height"},             {"IM", "ImageMask"},  {"I", "Interpolate"}, {"W", "Width"},
  };
  const std::int32_t n = count_to_mark();
  if (n % 2 != 0) {
    out_printf("ID alternate names\n");
    raise_rangecheck();
  }
  for (std::int32_t i = n; i >= 1; i -= 2) {
    OBJ* k = opnd(i);
    if (k->objtype() != LITNAME) raise_typecheck();
    const std::string_view text = name_record(*k)->view();
    for (const auto& [shortname, fullname] : abbreviations)
      if (text == shortname) *k = name_obj(fullname);
  }
  OBJ dict;
  dict_create(&dict, static_cast<std::uint32_t>(n / 2 + 1), current_alloc_vm_byte());
  for (std::int32_t i = n; i >= 1; i -= 2) dict_put(dict, *opnd(i), *opnd(i - 1), NEED_WRITE);
  op_pop(n + 1);
  ps_push(dict);
}

void PDFREADER::inline_image(FILTER* content, std::int32_t base) {
  const int gdepth = gstack_depth();
  const int status = run_framed([&] {
    if (op_count() <= base || count_to_mark() < 0) raise_unmatchedmark();
    expand_inline_keys();
    draw_image(content);
  });
  if (op_count() > base) op_pop(op_count() - base);
  if (gstack_depth() > gdepth) grestore_to(gdepth);
  if (status) report_drawing_error(status, page_number, "inline image");
}

}  // namespace q5
