// The page runner: a PDF input file run page by page through the
// interpreter. Each page runs in its own save level between the
// PDFSupport procedures PDFbeginpage (page size, rotation and matrix) and
// PDFpasscolorant, and ends with the PostScript showpage, so that the page
// device, the output device and the page selection treat it as they treat
// a PostScript page.
//
// Errors: an error inside a content stream ends that stream only (the page
// goes on and is shown); an error that loses pages (the page tree, the
// page set-up, the document itself) ends the file with status 1.
#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "q5/core/files/RunFiles.h"
#include "q5/core/files/SubFile.h"
#include "q5/core/filters/FilterOp.h"
#include "q5/core/hooks/OutDevice.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Host.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/core/vm/Vm.h"
#include "q5/devices/page/PageSelection.h"
#include "q5/graphics/state/GState.h"
#include "q5/pdf/PdfPrivate.h"
#include "q5/pdf/PdfReader.h"

namespace q5 {

namespace {

// Progress over the file: each page is given an equal share of the file's
// length, each of its content streams an equal share of the page.
struct {
  std::int64_t total = 1;
  std::int64_t per_page = 1;
  std::int32_t page_index = 0;
  std::int32_t stream_index = 0;
  std::int32_t stream_count = 1;
} progress;

ProgressReading pdf_progress() {
  double share = (static_cast<double>(progress.stream_index) / std::max(progress.stream_count, 1) +
                  progress.page_index) *
                 static_cast<double>(progress.per_page);
  auto done = static_cast<std::int64_t>(share);
  return {std::clamp<std::int64_t>(done, 0, progress.total), progress.total};
}

bool is_name(const OBJ* o, const char* text) { return o && o->objtype() == LITNAME && name_record(*o)->view() == text; }

[[noreturn]] void bad_pages_tree() {
  out_printf("!!! BAD PAGES TREE !!!\n");
  raise_syntaxerror();
}

// The identity of an entry's value as written: a reference by its number
// and generation, a direct object by its place.
struct OBJECT_IDENTITY {
  std::uint8_t type = 0;
  std::uint32_t value = 0;
  std::uint16_t size = 0;
  bool operator==(const OBJECT_IDENTITY&) const = default;
};
OBJECT_IDENTITY previous_separation_pages;
bool have_previous_separation_pages = false;

OBJECT_IDENTITY raw_identity(const OBJ& dict, const char* key) {
  OBJ* k = dict_find_slot(dict, name_obj(key), NEED_READ);
  if (!k) return {};
  return {static_cast<std::uint8_t>(k[1].objtype()), k[1].value, k[1].size};
}

// "newpage" goes to the device when the page's /SeparationInfo /Pages is
// another object than the last page's that had one.
void note_separation_info(PDFREADER& r, const OBJ& page) {
  OBJ* info = r.get(page, system_name_index("SeparationInfo"));
  if (!info || info->objtype() != DICT) return;
  if (!dict_find_slot(*info, name_obj("Pages"), NEED_READ)) return;
  OBJECT_IDENTITY id = raw_identity(*info, "Pages");
  if (have_previous_separation_pages && id == previous_separation_pages) return;
  previous_separation_pages = id;
  have_previous_separation_pages = true;
  if (OUTDEVICE* device = gstate.outdev) device->devcontrol("newpage");
}

// Runs a page's contents: a stream, or an array of streams of which an
// error in one ends the page's contents.
void run_contents(PDFREADER& r, const OBJ& page) {
  // Contents that cannot be loaded end like a content stream with an
  // error: the page goes on without them.
  OBJ* c = nullptr;
  int status = run_framed([&] { c = r.get(page, system_name_index("Contents")); });
  if (status) {
    err_printf("interpret error: %s (page %d)\n", pdf_error_text(status).c_str(), r.page_number);
    forget_error_report();
    op_clear();
    return;
  }
  if (!c) return;
  STACKOBJECT contents(*c);
  if (is_array_object(&contents.obj)) {
    const std::int32_t n = contents.obj.size;
    progress.stream_count = std::max(n, 1);
    for (std::int32_t i = 0; i < n; ++i) {
      progress.stream_index = i;
      if (r.run_content(array_elements(contents.obj)[i], n) != 0) break;
    }
  } else if (contents.obj.objtype() == DICT) {
    progress.stream_count = 1;
    progress.stream_index = 0;
    r.run_content(contents.obj, 1);
  } else {
    ps_push(contents.obj);
    raise_typecheck();
  }
  progress.stream_index = 0;
}

void check_stacks_at_page_end() {
  if (op_count() > 0) err_printf("opstack not empty at page end (operand stack: %d)\n", static_cast<int>(op_count()));
  if (dictstack_count() > PERMANENT_DICTS) err_printf("dictstack not empty at page end\n");
  op_clear();
  dictstack_reset();
}

// Runs a PDFSupport procedure on the page dictionary; a missing one leaves
// the dictionary, which is dropped.
void call_with_page(const char* name, const OBJ& page) {
  const std::int32_t height = op_count();
  ps_push(page);
  if (!pdfsupport_call(name) && op_count() > height) op_pop(op_count() - height);
}

}  // namespace

void PDFREADER::push_resources(const OBJ& node) {
  OBJ* res = get(node, system_name_index("Resources"));
  if (!res) return;
  if (res->objtype() == DICT) {
    resources.push_back(*res);
    return;
  }
  err_printf("resdict? (operand stack: %d)\n", static_cast<int>(op_count()));
}

// Walks the page tree by the /Count of its nodes. Each node is entered at
// most once and the tree at most MAX_PAGE_TREE_DEPTH deep, and a node that
// holds fewer pages than its /Count says is refused: a /Kids cycle or a
// forged /Count is a damaged tree, never an endless walk.
void PDFREADER::find_page(OBJ* out, std::int32_t n) {
  OBJ* r = get(trailer, system_name_index("Root"));
  if (!r) raise_undefined();
  if (r->objtype() != DICT) raise_typecheck();
  OBJ* p = get(*r, system_name_index("Pages"));
  if (!p) raise_undefined();
  if (p->objtype() != DICT) raise_typecheck();
  resources.clear();
  STACKOBJECT node(*p);
  if (OBJ* type = get(node.obj, system_name_index("Type")); is_name(type, "Page")) {
    // The catalog names a page where the tree's root belongs: the tree is
    // the one its parents lead to, or else that page is the only one.
    if (!mended_page_tree_root(node.obj)) {
      if (n > 0) {
        *out = int_obj(1);
        return;
      }
      push_resources(node.obj);
      *out = node.obj;
      return;
    }
  }
  std::int64_t count = 0;
  std::int64_t claimed_end = -1;  // where the node entered by its /Count must end
  std::unordered_set<std::uint32_t> visited;
  for (int depth = 1;; ++depth) {
    if (depth > MAX_PAGE_TREE_DEPTH || !visited.insert(node.obj.value).second) bad_pages_tree();
    push_resources(node.obj);
    OBJ* k = get(node.obj, system_name_index("Kids"));
    if (!k) raise_undefined();
    if (!is_array_object(k)) raise_typecheck();
    STACKOBJECT kids(*k);
    bool descended = false;
    for (std::int32_t i = 0; i < kids.obj.size && !descended; ++i) {
      OBJ kid = array_elements(kids.obj)[i];
      resolve(&kid);
      if (kid.objtype() != DICT) raise_typecheck();
      check_object_access(&kid, NEED_READ);
      OBJ* type = get(kid, system_name_index("Type"));
      if (!type || type->objtype() != LITNAME) raise_typecheck();
      if (is_name(type, "Page")) {
        if (count == n) {
          push_resources(kid);
          *out = kid;
          return;
        }
        ++count;
      } else if (is_name(type, "Pages")) {
        std::int32_t c = get_int(kid, system_name_index("Count"));
        if (c < 0) bad_pages_tree();
        if (n < count + c) {
          node.obj = kid;
          claimed_end = count + c;
          descended = true;
        } else {
          count += c;
        }
      } else {
        bad_pages_tree();
      }
    }
    if (descended) continue;
    // The page should have been inside the node its /Count led to.
    if (claimed_end >= 0) bad_pages_tree();
    *out = int_obj(static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX)));
    return;
  }
}

bool PDFREADER::mended_page_tree_root(OBJ& node) {
  OBJ top = node;
  std::unordered_set<std::uint32_t> visited{top.value};
  for (int depth = 1; depth <= MAX_PAGE_TREE_DEPTH; ++depth) {
    OBJ* parent = get_key(top, name_obj("Parent"));
    if (!parent || parent->objtype() != DICT || !visited.insert(parent->value).second) break;
    top = *parent;
  }
  OBJ* kids = top.value != node.value ? get(top, system_name_index("Kids")) : nullptr;
  const bool mended = kids && is_array_object(kids);
  console_warning_once(CONSOLE_SCOPE::file, "page tree root",
                       "the catalog's /Pages names a page, not the page tree: %s",
                       mended ? "the tree of its parents is read" : "that page is the only one");
  if (mended) node = top;
  return mended;
}

namespace {

// A stop signal is no error of the file: the run reports the stop itself.
void report_pages_error(int status) {
  if (status != U_terminated) err_printf("execute pages error: %s\n", pdf_error_text(status).c_str());
  forget_error_report();
}

}  // namespace

void PDFREADER::count_annotations(const OBJ& page) {
  if (OBJ* annots = get_key(page, name_obj("Annots")); annots && is_array_object(annots))
    annotations_not_drawn += annots->size;
}

bool PDFREADER::run_pages(std::int32_t from, std::int32_t to) {
  to = std::min(to, page_selection.to);
  // A save object names a level; no holder keeps it (a holder of it would
  // stop its own restore).
  OBJ save_object = null_obj();
  bool saved = false;
  const bool had_matrix = has_content_matrix;
  const MATRIX matrix = content_matrix;
  int status = run_framed([&] {
    for (std::int32_t c = from; c < to; ++c) {
      const std::int32_t d = c + 1;
      page_selection.page_counter = d;
      page_selection.skipped = page_skipped(d);
      if (page_selection.skipped) continue;
      OBJ found;
      find_page(&found, c);
      if (found.objtype() == xINT) break;
      if (found.objtype() != DICT) raise_typecheck();
      STACKOBJECT page(found);
      note_separation_info(*this, page.obj);
      count_annotations(page.obj);
      pdf_transparency_flags = 0;
      run_ps_operator("save");
      save_object = *opnd(1);
      op_pop(1);
      saved = true;
      out_printf("%%%% Converting page %d\n", d);
      close_sources_mode = true;
      opstack.max = PDF_MAX_OP_STACK;
      if (resources.empty()) {
        out_printf("No Resources found!\n");
        OBJ empty;
        dict_create(&empty, 10, current_alloc_vm_byte());
        resources.push_back(empty);
      }
      page_number = d;
      reset_pdf_state();
      reset_form_draw_count();
      call_with_page("PDFbeginpage", page.obj);
      if (OUTDEVICE* device = gstate.outdev) device->begin_pdf_page();
      const int page_depth = gstack_depth();
      content_matrix = gstate.ctm;
      has_content_matrix = true;
      progress.page_index = c;
      run_contents(*this, page.obj);
      check_stacks_at_page_end();
      // States of q without Q go before the page ends: a stream that ran
      // into the nesting limit leaves the stack full, and the writers'
      // page end needs room on it.
      grestore_to(page_depth);
      saved_states.clear();
      call_with_page("PDFpasscolorant", page.obj);
      run_ps_operator("showpage");
      ps_push(save_object);
      saved = false;
      run_ps_operator("restore");
      // What the page loaded and made is gone with the restore.
      resources.clear();
      state.init();
      if (pdf_transparency_flags != 0) {
        console_error("PDF átlátszóság hibásan jelenhet meg!");
        pdf_transparency_flags = 0;
      }
      content_matrix = matrix;
      has_content_matrix = had_matrix;
    }
  });
  if (status == 0) return true;
  // A stop signal must not cut the page's restore short in turn: a
  // dictionary of the page would outlive its save level.
  INTERRUPT_HOLD hold;
  report_pages_error(status);
  op_clear();
  dictstack_reset();
  if (saved) {
    run_framed([&] {
      ps_push(save_object);
      run_ps_operator("restore");
    });
  }
  resources.clear();
  saved_states.clear();
  state.init();
  content_matrix = matrix;
  has_content_matrix = had_matrix;
  return false;
}

bool PDFREADER::run_page(std::int32_t n) {
  // A save object names a level; no holder keeps it (a holder of it would
  // stop its own restore).
  OBJ save_object = null_obj();
  bool saved = false;
  const bool had_matrix = has_content_matrix;
  const MATRIX matrix = content_matrix;
  const std::size_t resource_depth = resources.size();
  // The page runs inside a form of the outer document: what lies on the
  // stacks below it is the outer document's.
  const std::int32_t height = op_count();
  const int dicts = dictstack_count();
  auto cut_stacks = [&] {
    if (op_count() > height) op_pop(op_count() - height);
    while (dictstack_count() > dicts) op_end(nullptr);
  };
  int status = run_framed([&] {
    OBJ found;
    find_page(&found, n);
    if (found.objtype() == xINT) return;
    if (found.objtype() != DICT) raise_typecheck();
    STACKOBJECT page(found);
    run_ps_operator("save");
    save_object = *opnd(1);
    op_pop(1);
    saved = true;
    close_sources_mode = true;
    if (resources.empty()) {
      out_printf("No Resources found!\n");
      OBJ empty;
      dict_create(&empty, 10, current_alloc_vm_byte());
      resources.push_back(empty);
    }
    reset_pdf_state();
    call_with_page("PDFbeginref", page.obj);
    content_matrix = gstate.ctm;
    has_content_matrix = true;
    run_contents(*this, page.obj);
    if (op_count() > height) err_printf("opstack not empty at page end (operand stack: %d)\n", static_cast<int>(op_count()));
    cut_stacks();
    ps_push(save_object);
    saved = false;
    run_ps_operator("restore");
  });
  if (status) {
    INTERRUPT_HOLD hold;
    report_pages_error(status);
    cut_stacks();
    if (saved) {
      run_framed([&] {
        ps_push(save_object);
        run_ps_operator("restore");
      });
    }
  }
  if (resources.size() > resource_depth) resources.resize(resource_depth);
  saved_states.clear();
  state.init();
  content_matrix = matrix;
  has_content_matrix = had_matrix;
  return status == 0;
}

int pdf_run_file(int fd) {
  bind_pdf_ps_operators();
  const CONSOLE_FILE_SCOPE said_for_this_file;
  auto* reader = new PDFREADER;
  const ProgressSource previous_source = progress_source();
  // Whatever ends the file (also the end of the page selection, which ends
  // the run from inside showpage), the reader goes with it.
  struct END {
    PDFREADER* reader;
    ProgressSource source;
    ~END() {
      // Annotations (form fields, stamps, links) are not part of the page
      // this reader draws; a file that has them is told so once.
      if (reader->annotations_not_drawn > 0)
        console_warning("annotations not drawn: %lld", static_cast<long long>(reader->annotations_not_drawn));
      set_progress_source(source);
      reader->close();
      delete reader;
    }
  } end{reader, previous_source};
  have_previous_separation_pages = false;
  // The reader is current (and its objects kept by the collector) once it
  // has its input.
  reader->outer = curpdf;
  if (!reader->set_input_handle(fd)) {
    err_printf("Cannot read the PDF file: it is not a regular file\n");
    return 1;
  }
  curpdf = reader;
  progress = {};
  progress.total = std::max<std::int64_t>(reader->file_length(), 1);
  progress.per_page = progress.total;
  run_framed([] { pdfsupport_call("PDFstartinterpret"); });
  op_clear();
  int status = run_framed([&] { reader->open(); });
  if (status) {
    err_printf("Cannot read the PDF file: %s\n", pdf_error_text(status).c_str());
    forget_error_report();
    op_clear();
    return 1;
  }
  set_progress_source(pdf_progress);
  bool complete = true;
  status = run_framed([&] {
    OBJ counted;
    reader->find_page(&counted, 999999999);
    if (counted.objtype() != xINT) raise_typecheck();
    const std::int32_t pages = counted.ivalue();
    reader->page_total = pages;
    progress.per_page = pages > 1 ? progress.total / pages : progress.total;
    complete = reader->run_pages(0, 999999999);
  });
  if (status) {
    report_pages_error(status);
    op_clear();
    complete = false;
  }
  host_progress(progress.total, progress.total);
  return complete ? 0 : 1;
}

void op_runpdf(OBJ*) {
  // With "/pdf" the driver hands the file to the reader itself.
  if (input_takeover.pdf_runner_next) return;
  const int fd = main_input_handle();
  if (fd < 0) raise_ioerror();
  op_clear();
  dictstack_reset();
  const int status = pdf_run_file(fd);
  input_takeover.taken = true;
  input_takeover.status = status;
  if (op_count() > 0 && !stop_requested())
    err_printf("Continuing with PS (operand stack: %d)\n", static_cast<int>(op_count()));
}

}  // namespace q5
