// Helpers of the filter tests: filters are built by PostScript text (the
// filter operator) over a string source or a collecting file target, and
// read or written from C++. Every stream the tests open is closed at the
// end of each test, so library state and heap buffers never outlive it.
// Ghostscript and Python serve as independent encoders and decoders.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "q5/core/files/FileObjects.h"
#include "q5/core/filters/FilterKit.h"
#include "q5/core/filters/FilterOp.h"
#include "q5/core/filters/tests/AppendTarget.h"
#include "q5/core/tests/PsHarness.h"

namespace q5::testing {

// PostScript text that makes a dictionary of the keys and values (given
// as PostScript text).
inline std::string dict_text(std::initializer_list<std::pair<std::string, std::string>> entries) {
  std::string s = std::to_string(entries.size()) + " dict begin";
  for (const auto& [key, value] : entries) s += " /" + key + " " + value + " def";
  return s + " currentdict end";
}

// The tests' collecting file target: an odd-sized buffer, so that writes
// cross flushes at awkward places.
using COLLECTOR = APPEND_TARGET<37>;

inline std::vector<FILTER*>& opened_streams() {
  static std::vector<FILTER*> streams;
  return streams;
}

// Every byte until end of data.
inline std::string read_all(FILTER* s) {
  std::string out;
  for (int c; (c = s->getc()) >= 0;) out += static_cast<char>(c);
  return out;
}

// Random bytes of a given length, with runs and repeats mixed in so that
// every coding has something to find.
inline std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    switch (rng() % 4) {
      case 0:
        s.append(1 + rng() % 200, static_cast<char>(rng()));
        break;
      case 1:
        if (!s.empty()) {
          std::size_t at = rng() % s.size();
          s.append(s, at, 1 + rng() % 40);
        }
        break;
      default:
        for (int i = 1 + static_cast<int>(rng() % 60); i > 0; --i) s += static_cast<char>(rng());
    }
  }
  s.resize(n);
  return s;
}

class FilterTest : public ::testing::Test {
protected:
  void SetUp() override {
    fresh_interpreter();
    opened_streams().clear();
    open_stream_registry.record = [](FILTER* s) { opened_streams().push_back(s); };
  }
  void TearDown() override {
    // Newest first, so a filter closes before the streams below it.
    for (auto it = opened_streams().rbegin(); it != opened_streams().rend(); ++it)
      run_framed([&] { (*it)->close(); });
    opened_streams().clear();
    open_stream_registry.record = nullptr;
  }

  void define(const char* key, const OBJ& value) { dict_put(roots.userdict, name_obj(key), value, NEED_WRITE); }
  void define_bytes(const char* key, std::string_view bytes) {
    define(key, make_string_from_bytes(bytes.data(), bytes.size()));
  }

  // Runs the program, which must leave a file on top, and returns its stream
  // (popped); null with a test failure otherwise.
  FILTER* stream_from(const std::string& program) {
    int status = eval(program);
    EXPECT_EQ(status, 0) << program << ": " << error_name(status);
    if (status || op_count() < 1 || opnd(1)->objtype() != PSFILE) {
      ADD_FAILURE() << program << " left " << stack_text();
      return nullptr;
    }
    FILTER* s = file_stream(*opnd(1));
    op_pop(1);
    return s;
  }

  // The bytes a decoding filter yields over `input` (the string /src):
  // `filter` is the PostScript after the source, e.g. "/ASCIIHexDecode
  // filter". An error reads "error <name>".
  std::string decode(std::string_view input, const std::string& filter) {
    define_bytes("src", input);
    FILTER* s = stream_from("src " + filter);
    if (!s) return "no stream";
    std::string out;
    int status = run_framed([&] { out = read_all(s); });
    return status ? "error " + std::string(error_name(status)) : out;
  }

  // What an encoding filter writes for `data`, written in pieces of
  // `piece` bytes (the file /dst is the collecting target).
  std::string encode(std::string_view data, const std::string& filter, std::size_t piece = 1000) {
    std::string out;
    OBJ dst = make_obj(LITERAL_FILE_TYPE, vm_ref(new_stream<COLLECTOR>(false, &out)));
    define("dst", dst);
    FILTER* s = stream_from("dst " + filter);
    if (!s) return "no stream";
    int status = run_framed([&] {
      for (std::size_t at = 0; at < data.size(); at += piece) s->write(data.data() + at, std::min(piece, data.size() - at));
      s->close();
    });
    file_stream(dst)->flush(0);
    return status ? "error " + std::string(error_name(status)) : out;
  }

  // The operand stack after the program, as the harness's ps() gives it,
  // on this test's interpreter (whose streams the test closes).
  std::string stack_after(const std::string& program) {
    int status = eval(program);
    if (status) return std::string("unwound ") + error_name(status);
    return stack_text();
  }

  // The error the program raised (0 when it completed): every errordict
  // handler records its error's name and stops.
  int status_of_program(const std::string& program) {
    std::string handlers = "errordict begin\n";
    for (int e = 1; e <= LAST_PS_ERROR; ++e) {
      std::string n = error_name(e);
      handlers += "/" + n + " { pop userdict begin /lasterror /" + n + " def end stop } def\n";
    }
    EXPECT_EQ(eval(handlers + "end userdict begin /lasterror 0 def end"), 0);
    int status = eval("{ " + program + " } stopped pop");
    if (status) return status;
    OBJ* last = dict_get(roots.userdict, name_obj("lasterror"));
    if (!last || last->objtype() != LITNAME) return 0;
    for (int e = 1; e <= LAST_PS_ERROR; ++e)
      if (name_record(*last)->view() == error_name(e)) return e;
    return -1;
  }
};

// ---- Independent tools ----

inline std::string temp_file_with(const std::string& bytes) {
  char path[] = "/tmp/q5-filter-XXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

inline std::string run_command(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline bool have_python() { return std::system("python3 -c 'import zlib, base64' >/dev/null 2>&1") == 0; }

// Python's answers, one per job (data, expression): the expression reads
// the bytes `data` and leaves bytes in `out`, e.g. "out = zlib.compress(data)".
// One interpreter runs them all (starting Python is slow).
inline std::vector<std::string> python_bytes(const std::vector<std::pair<std::string, std::string>>& jobs) {
  std::string script = "import sys, zlib, base64, binascii\n";
  std::vector<std::string> ins;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    ins.push_back(temp_file_with(jobs[i].first));
    script += "data = open('" + ins.back() + "', 'rb').read()\n" + jobs[i].second + "\n" +
              "open('" + ins.back() + ".out', 'wb').write(out)\n";
  }
  std::string file = temp_file_with(script);
  run_command("python3 " + file);
  std::remove(file.c_str());
  std::vector<std::string> outs;
  for (const std::string& in : ins) {
    std::ifstream f(in + ".out", std::ios::binary);
    outs.emplace_back((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(in.c_str());
    std::remove((in + ".out").c_str());
  }
  return outs;
}

inline std::string unhex(const std::string& text) {
  std::string out;
  int high = -1;
  for (char ch : text) {
    if (ch == '>') break;
    int v = hex_digit_value(static_cast<unsigned char>(ch));
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high << 4 | v);
      high = -1;
    }
  }
  return out;
}

// Ghostscript's output when `data` is read through "d <filter>" (decode)
// or written through "<target> <filter>" (encode); passed in and out as hex.
inline std::string ghostscript_decode(const std::string& data, const std::string& filter) {
  std::string program = "/d <" + hex_of(data) + "> def\n" +
                        "/o (%stdout) (w) file /ASCIIHexEncode filter def\n" + "/s d " + filter + " def\n" +
                        "{ s 4096 string readstring exch o exch writestring not { exit } if } loop o closefile\n";
  return unhex(run_ghostscript(program));
}
inline std::string ghostscript_encode(const std::string& data, const std::string& filter) {
  std::string program = "/d <" + hex_of(data) + "> def\n" +
                        "/o (%stdout) (w) file /ASCIIHexEncode filter def\n" + "/e o " + filter + " def\n" +
                        "e d writestring e closefile o closefile\n";
  return unhex(run_ghostscript(program));
}

}  // namespace q5::testing
