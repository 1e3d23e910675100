// Shared helpers of the stream and scanner tests: scanning text through a
// string source, a canonical text of scanned objects that Ghostscript can
// produce too, and running Ghostscript as a black box.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/Numbers.h"
#include "q5/core/files/StringStreams.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/tests/ObjectsTestSupport.h"
#include "q5/core/tests/RecordingHost.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"

namespace q5::testing {

// "int 5", "real 1000", "name abc" (literal), "ename abc" (executable),
// "string 65 66", "bool true", "array{int 1;array{int 2}}".
inline std::string canon(const OBJ& o) {
  switch (o.objtype()) {
    case xINT:
      return "int " + std::to_string(o.ivalue());
    case REAL:
      return "real " + common::FormatShortest(real_value(o));
    case xBOOL:
      return o.value ? "bool true" : "bool false";
    case LITNAME:
      return (o.is_exec() ? "ename " : "name ") + std::string(name_record(o)->view());
    case STRING: {
      std::string s = "string";
      for (int i = 0; i < o.size; ++i) s += " " + std::to_string(string_bytes(o)[i]);
      return s;
    }
    case ARRAY:
    case PACKEDARRAY: {
      std::string s = "array{";
      for (int i = 0; i < o.size; ++i) s += (i ? ";" : "") + canon(array_elements(o)[i]);
      return s + "}";
    }
    default:
      return "other";
  }
}

inline OBJ string_obj(std::string_view text) { return make_string_from_bytes(text.data(), text.size()); }

inline STRINGSOURCE* source_of(std::string_view text) { return new_stream<STRINGSOURCE>(false, string_obj(text)); }

// A source over text of any length (a PostScript string holds at most
// 65535 bytes); the text must outlive the scanning.
inline STRINGSOURCE* source_over(const std::string& text) {
  auto* s = new_stream<STRINGSOURCE>(false);
  s->set_buffer(const_cast<char*>(text.data()), text.size());
  s->put_ptr = s->buf_end;
  return s;
}

// The first token of the text, as canon() gives it; "none" without a token,
// "error <name>" when scanning raised an error.
inline std::string first_token(std::string_view text, bool pdf = false) {
  std::string kept(text);
  STRINGSOURCE* src = source_over(kept);
  std::string out;
  int status = run_framed([&] {
    bool got;
    if (pdf) {
      scanner.input = src;
      got = scan_data_token();
    } else {
      got = scan_token_from_file(src);
    }
    out = got ? canon(*opnd(1)) : "none";
  });
  op_clear();
  if (status) out = std::string("error ") + error_name(status);
  return out;
}

// Two canonical texts agree; reals compare by value (48-bit reals keep
// about 11 significant digits).
inline bool same_canon(const std::string& a, const std::string& b) {
  if (a.rfind("real ", 0) == 0 && b.rfind("real ", 0) == 0) {
    auto x = common::ParseDouble(a.substr(5));
    auto y = common::ParseDouble(b.substr(5));
    if (!x || !y) return false;
    double scale = std::max(1.0, std::max(std::abs(*x), std::abs(*y)));
    return std::abs(*x - *y) <= 1e-9 * scale;
  }
  return a == b;
}

inline std::string hex_of(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// Runs a PostScript program with Ghostscript and returns its standard
// output; fails the test when Ghostscript is missing.
inline std::string run_ghostscript(const std::string& program) {
  char path[] = "/tmp/q5-gs-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  FILE* f = fdopen(fd, "w");
  std::fputs(program.c_str(), f);
  std::fclose(f);
  std::string command = "gs -q -dNODISPLAY -dBATCH -dNOPAUSE ";
  command += path;
  command += " 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (rc != 0 && out.find("not found") != std::string::npos) out.clear();
  }
  std::remove(path);
  return out;
}

inline bool have_ghostscript() { return std::system("gs --version >/dev/null 2>&1") == 0; }

// Ghostscript's canonical text of the first token of each input, one line
// per input, in the same form as canon().
inline std::vector<std::string> ghostscript_first_tokens(const std::vector<std::string>& inputs) {
  std::string program =
      "/canon {\n"
      " dup type /integertype eq { (int ) print =only } {\n"
      " dup type /realtype eq { (real ) print =only } {\n"
      " dup type /booleantype eq { (bool ) print =only } {\n"
      " dup type /nametype eq { dup xcheck { (ename ) } { (name ) } ifelse print 400 string cvs print } {\n"
      " dup type /stringtype eq { (string) print { ( ) print =only } forall } {\n"
      " dup type /arraytype eq 1 index type /packedarraytype eq or\n"
      "   { (array{) print true exch { exch not { (;) print } if canon false } forall pop (}) print } {\n"
      " pop (other) print } ifelse } ifelse } ifelse } ifelse } ifelse } ifelse\n"
      "} def\n"
      "/row { { token { exch pop canon } { (none) print } ifelse } stopped\n"
      "  { (error ) print $error /errorname get =only } if (\\n) print clear } def\n";
  for (const std::string& in : inputs) program += "<" + hex_of(in) + "> row\n";
  std::string out = run_ghostscript(program);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t nl = out.find('\n', at);
    if (nl == std::string::npos) nl = out.size();
    lines.push_back(out.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

}  // namespace q5::testing
