// Shared pieces of the PDF reader tests: a small generator of PDF files
// (with the handles to damage them), qpdf run as a black box, a canonical
// text of objects, and the console text of the reader captured.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/Numbers.h"
#include "q5/core/files/StringStreams.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/tests/RecordingHost.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/pdf/PdfReader.h"
#include "q5/pdf/PdfSecurity.h"
#include "tools/q5-pdf-load/LoadAll.h"

namespace q5::pdftest {

// ---- Files ----

inline std::filesystem::path temp_dir() {
  static std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "q5pdf-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    return std::filesystem::path(made ? made : "/tmp");
  }();
  return dir;
}

inline std::string write_file(const std::string& name, const std::string& bytes) {
  std::filesystem::path p = temp_dir() / name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p.string();
}

inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// ---- qpdf as a black box ----

// Runs a command; its standard output, and *status its exit status.
inline std::string run_command(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

inline bool have_qpdf() {
  int status = 0;
  run_command("qpdf --version >/dev/null 2>&1", &status);
  return status == 0;
}

#define REQUIRE_QPDF() \
  ASSERT_TRUE(::q5::pdftest::have_qpdf()) << "qpdf is missing: install the Debian package qpdf (scripts/setup)"

inline std::string quote(const std::string& s) { return "'" + s + "'"; }

// qpdf with the arguments; exit statuses 0 and 3 (warnings) succeed.
inline bool qpdf(const std::string& args, std::string* out = nullptr) {
  int status = 0;
  std::string text = run_command("qpdf " + args + " 2>/dev/null", &status);
  if (out) *out = text;
  return status == 0 || status == 3;
}

// ---- A small PDF generator ----

struct PDFGEN {
  std::string header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::string> bodies;  // object i + 1
  std::string trailer_extra;
  std::string text;
  std::vector<std::size_t> offsets;  // of each object's header, index = number
  std::size_t xref_at = 0;

  int add(const std::string& body) {
    bodies.push_back(body);
    return static_cast<int>(bodies.size());
  }
  static std::string stream(const std::string& dict_entries, const std::string& data) {
    return "<< " + dict_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  }
  // The file with a classic table.
  std::string build() {
    text = header;
    offsets.assign(bodies.size() + 1, 0);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      offsets[i + 1] = text.size();
      text += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    xref_at = text.size();
    text += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t i = 1; i <= bodies.size(); ++i) text += entry(offsets[i]);
    text += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R" + trailer_extra +
            " >>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    return text;
  }
  static std::string entry(std::size_t offset, int generation = 0, char kind = 'n') {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu %05d %c \n", offset, generation, kind);
    return line;
  }
  // Rewrites the table line of an object (same length).
  void set_entry(int number, std::size_t offset, int generation = 0, char kind = 'n') {
    std::size_t line = text.find("0000000000 65535 f \n", xref_at) + 20 * static_cast<std::size_t>(number);
    text.replace(line, 20, entry(offset, generation, kind));
  }
};

// A small document with the kinds of objects a reader meets.
inline PDFGEN sample_document() {
  PDFGEN g;
  g.add("<< /Type /Catalog /Pages 2 0 R /Extra [7 0 R 8 0 R] >>");
  g.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  g.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>");
  g.add(PDFGEN::stream("", "BT /F1 24 Tf 72 720 Td (Hello, reader) Tj ET"));
  g.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  g.add("<< /Title (A title \\(with parens\\)) /Author <48656C6C6F> /Real 3.25 /Neg -17 /Name /A#20B "
        "/Bool true /Nothing null /Nested [1 [2 [3 (x)]] << /K 6 0 R >>] >>");
  g.add(PDFGEN::stream("/Filter /ASCIIHexDecode", "48656c6c6f2c206865782064617461>"));
  g.add("[ 0.5 -2 (a string) /name 7 0 R ]");
  g.trailer_extra = " /Info 6 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]";
  return g;
}

// ---- Canonical text of objects ----

inline std::string hex_bytes(const std::uint8_t* p, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// References stay references (nothing is loaded). `length_of` maps a
// reference under /Length to its value, for oracles whose stream lengths
// are indirect while the reader has stored the loaded number.
inline std::string canon(const OBJ& o, const std::map<std::string, std::string>* length_of = nullptr) {
  switch (o.objtype()) {
    case NULLTYPE:
      return "null";
    case xBOOL:
      return o.value ? "true" : "false";
    case xINT:
      return std::to_string(o.ivalue());
    case REAL:
      return common::FormatShortest(real_value(o));
    case LITNAME:
      return (o.is_exec() ? "!" : "/") + std::string(name_record(o)->view());
    case STRING:
      return "<" + hex_bytes(string_bytes(o), o.size) + ">";
    case PDFREF:
      return std::to_string(o.value) + " " + std::to_string(o.size) + " R";
    case ARRAY:
    case PACKEDARRAY: {
      std::string s = "[";
      for (int i = 0; i < o.size; ++i) s += (i ? " " : "") + canon(array_elements(o)[i], length_of);
      return s + "]";
    }
    case DICT: {
      std::vector<std::pair<std::string, std::string>> entries;
      dict_for_each(o, [&](OBJ* k, OBJ* v) {
        std::string key = canon(*k);
        std::string value = canon(*v, length_of);
        if (key == "/Length" && length_of && length_of->count(value)) value = length_of->at(value);
        entries.emplace_back(key, value);
      });
      std::sort(entries.begin(), entries.end());
      std::string s = "<<";
      for (auto& [k, v] : entries) s += k + " " + v + " ";
      return s + ">>";
    }
    default:
      return std::string("-") + type_name(o.objtype()) + "-";
  }
}

// Reads PDF object text (what qpdf prints) back through the scanner, with
// the keywords of object syntax; the canonical text of the one object.
inline std::string canon_of_text(const std::string& text, const std::map<std::string, std::string>* length_of = nullptr) {
  std::int32_t height = op_count();
  std::string result;
  int status = run_framed([&] {
    auto* src = new_stream<STRINGSOURCE>(false);
    src->set_buffer(const_cast<char*>(text.data()), text.size());
    src->put_ptr = src->buf_end;
    FILTER* keep = scanner.input;
    scanner.input = src;
    while (scan_data_token()) {
      OBJ top = *opnd(1);
      if (top.objtype() != LITNAME || !top.is_exec()) continue;
      std::string_view k = name_record(top)->view();
      if (k == "null") {
        *opnd(1) = null_obj();
      } else if (k == "true" || k == "false") {
        *opnd(1) = bool_obj(k == "true");
      } else if (k == "R") {
        *opnd(3) = make_obj(PDFREF, static_cast<std::uint32_t>(opnd(3)->ivalue()),
                            static_cast<std::uint16_t>(opnd(2)->ivalue()));
        op_pop(2);
      } else {
        op_pop(1);  // "stream" and anything else qpdf adds
      }
    }
    scanner.input = keep;
    result = op_count() > height ? canon(*opnd(1), length_of) : "none";
  });
  if (op_count() > height) op_pop(op_count() - height);
  return status ? "error " + std::string(error_name(status)) : result;
}

// ---- Console text ----

struct CAPTURE : RecordingHost {
  CAPTURE() { set_host_link(this); }
  ~CAPTURE() override { set_host_link(nullptr); }
};

// ---- Reading with the reader ----

// An open reader on a fresh interpreter (curpdf), or the status of open.
struct OPENED {
  PDFREADER reader;
  int status = 0;
  explicit OPENED(const std::string& path, const char* password_switch = nullptr) {
    pdfload::fresh_reader_interpreter();
    if (password_switch) {
      std::string_view w(password_switch);
      pdf_password_switch(w, w.substr(w.find('=') + 1));
    }
    EXPECT_TRUE(reader.set_input_path(path.c_str()));
    curpdf = &reader;
    status = run_framed([&] { reader.open(); });
    op_clear();
  }
  ~OPENED() {
    reader.close();
    curpdf = nullptr;
  }
  // The object (number, generation) loaded: its canonical text, or
  // "error <name>".
  std::string object(std::int32_t number, std::int32_t generation = 0) {
    std::string s;
    int st = run_framed([&] {
      OBJ ref = make_obj(PDFREF, static_cast<std::uint32_t>(number), static_cast<std::uint16_t>(generation));
      s = canon(*reader.load_object(&ref));
    });
    op_clear();
    return st ? "error " + std::string(pdf_error_name(st)) : s;
  }
  // The decoded data of a stream object, or "error <name>".
  std::string stream(std::int32_t number) {
    std::string bytes;
    int st = run_framed([&] {
      OBJ ref = make_obj(PDFREF, static_cast<std::uint32_t>(number), 0);
      STACKOBJECT dict(*reader.load_object(&ref));
      int s = 0;
      pdfload::drain_stream(reader, dict.obj, std::int64_t{1} << 30, &s, &bytes);
      if (s) throw PS_UNWIND{s};
    });
    op_clear();
    return st ? "error " + std::string(pdf_error_name(st)) : bytes;
  }
  bool is_stream(std::int32_t number) {
    bool yes = false;
    run_framed([&] {
      OBJ ref = make_obj(PDFREF, static_cast<std::uint32_t>(number), 0);
      OBJ* o = reader.load_object(&ref);
      yes = o->objtype() == DICT && dict_header(*o)->kind == PDF_STREAM_KIND;
    });
    op_clear();
    return yes;
  }
};

}  // namespace q5::pdftest
