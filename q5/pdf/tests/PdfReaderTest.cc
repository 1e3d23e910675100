// The reader's document layer against qpdf as a black box, and the damaged
// and hostile files the reader must repair or refuse.
#include <array>
#include <set>
#include <sstream>

#include "common/tests/CaseSample.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Save.h"
#include "q5/pdf/tests/PdfTestSupport.h"

namespace q5::pdftest {
namespace {

// Object numbers qpdf lists as in use ("n/g: uncompressed" or "compressed").
std::vector<std::int32_t> qpdf_objects(const std::string& path, const std::string& password = "") {
  std::string out;
  qpdf((password.empty() ? "" : "--password=" + quote(password) + " ") + "--show-xref " + quote(path), &out);
  std::vector<std::int32_t> numbers;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("compressed") == std::string::npos) continue;
    numbers.push_back(std::stoi(line));
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Every object of the file as the reader loads it equals what qpdf shows,
// and every stream decodes to qpdf's filtered data.
void expect_like_qpdf(OPENED& f, const std::string& path, const std::string& password = "") {
  std::string pass = password.empty() ? "" : "--password=" + quote(password) + " ";
  std::vector<std::int32_t> numbers = qpdf_objects(path, password);
  ASSERT_FALSE(numbers.empty()) << path;
  EXPECT_EQ(f.reader.in_use_objects(), numbers) << path;
  std::map<std::int32_t, std::string> shown;
  std::map<std::string, std::string> lengths;
  for (std::int32_t n : numbers) {
    qpdf(pass + "--show-object=" + std::to_string(n) + " " + quote(path), &shown[n]);
    std::string c = canon_of_text(shown[n]);
    if (c.find_first_not_of("-0123456789") == std::string::npos) lengths[std::to_string(n) + " 0 R"] = c;
  }
  for (std::int32_t n : numbers) {
    std::string ours = f.object(n);
    EXPECT_EQ(ours, canon_of_text(shown[n], &lengths)) << path << " object " << n;
    if (f.is_stream(n)) {
      std::string filtered;
      if (!qpdf(pass + "--show-object=" + std::to_string(n) + " --filtered-stream-data " + quote(path), &filtered))
        continue;  // a filter qpdf does not decode
      EXPECT_EQ(f.stream(n), filtered) << path << " stream " << n;
    }
  }
}

std::string sample_path() {
  static std::string path = write_file("sample.pdf", sample_document().build());
  return path;
}

TEST(PdfReaderQpdf, EveryObjectAndStreamOfEveryLayoutReadsAsQpdfShowsIt) {
  REQUIRE_QPDF();
  const char* layouts[][2] = {
      {"generate", "--compress-streams=y --object-streams=generate"},
      {"disable", "--compress-streams=y --object-streams=disable"},
      {"qdf", "--qdf"},
      {"linearize", "--compress-streams=y --linearize"},
      {"linearize-objstm", "--compress-streams=y --object-streams=generate --linearize"},
  };
  for (auto& [name, args] : layouts) {
    std::string out = (temp_dir() / (std::string("layout-") + name + ".pdf")).string();
    ASSERT_TRUE(qpdf(std::string(args) + " " + quote(sample_path()) + " " + quote(out))) << name;
    OPENED f(out);
    ASSERT_EQ(f.status, 0) << name;
    expect_like_qpdf(f, out);
  }
}

TEST(PdfReaderQpdf, ObjectsStayValidThroughCollections) {
  REQUIRE_QPDF();
  std::string out = (temp_dir() / "collect.pdf").string();
  ASSERT_TRUE(qpdf("--object-streams=generate " + quote(sample_path()) + " " + quote(out)));
  OPENED f(out);
  ASSERT_EQ(f.status, 0);
  auto everything = [&] {
    std::string s;
    for (std::int32_t n : f.reader.in_use_objects()) s += f.object(n) + (f.is_stream(n) ? f.stream(n) : "") + "\n";
    return s;
  };
  std::string before = everything();
  EXPECT_NE(before.find("Hello, reader"), std::string::npos);
  garbage_collect();
  EXPECT_EQ(everything(), before);
}

// ---- Generated damage ----

TEST(PdfReaderRepair, JunkBeforeTheHeaderMovesTheOffsetBase) {
  PDFGEN g = sample_document();
  std::string path = write_file("junk.pdf", std::string(300, 'J') + "\n" + g.build());
  CAPTURE console;
  OPENED f(path);
  ASSERT_EQ(f.status, 0);
  EXPECT_NE(console.text.find("% PDF version: 1.4\n"), std::string::npos);
  EXPECT_EQ(f.object(5), "<</BaseFont /Helvetica /Subtype /Type1 /Type /Font >>");
  EXPECT_EQ(f.stream(7), "Hello, hex data");
}

TEST(PdfReaderRepair, WrongOffsetsAreSearchedFor) {
  struct CASE {
    const char* what;
    long delta;   // added to object 5's offset
    bool zero;    // offset 0 instead
  };
  const CASE cases[] = {
      {"20 bytes too high", 20, false},
      {"600 bytes too high", 600, false},
      {"far past the end", 1000000000L, false},
      {"in-use entry at offset 0", 0, true},
  };
  for (const CASE& c : cases) {
    PDFGEN g = sample_document();
    g.build();
    g.set_entry(5, c.zero ? 0 : g.offsets[5] + static_cast<std::size_t>(c.delta));
    OPENED f(write_file("offset.pdf", g.text));
    ASSERT_EQ(f.status, 0) << c.what;
    EXPECT_EQ(f.object(5), "<</BaseFont /Helvetica /Subtype /Type1 /Type /Font >>") << c.what;
    EXPECT_EQ(f.object(6).substr(0, 9), "<</Author") << c.what;
  }
}

TEST(PdfReaderRepair, TheHeaderOfObject112DoesNotAnswerObject12) {
  PDFGEN g;
  g.add("<< /Type /Catalog >>");
  std::string body = "112 0 obj\n(wrong)\nendobj\n12 0 obj\n(right)\nendobj\n";
  g.add("(filler)");
  g.build();
  // Object 2's slot points at the text holding both headers.
  std::string text = g.text;
  text.insert(g.offsets[2], body);
  g.text = text;
  OPENED f(write_file("token-start.pdf", text));
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(f.object(12), "<" + hex_bytes(reinterpret_cast<const std::uint8_t*>("right"), 5) + ">");
}

TEST(PdfReaderRepair, AnotherGenerationAndAMissingObjectAreFoundByTheirHeaders) {
  PDFGEN g = sample_document();
  g.bodies.push_back("(gen two)");  // object 9, written as generation 2 below
  std::string text = g.build();
  std::size_t at = text.find("9 0 obj");
  text.replace(at, 7, "9 2 obj");
  g.text = text;
  g.set_entry(9, g.offsets[9], 0);  // the table says generation 0
  CAPTURE console;
  OPENED f(write_file("generation.pdf", g.text));
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(f.object(9, 2), "<67656e2074776f>");
  EXPECT_NE(console.text.find("! found another generation: 0\n"), std::string::npos);
  EXPECT_NE(console.text.find("!!! slot:9:2 NOT FOUND !!!\n"), std::string::npos);
  // A number the table does not have at all, whose header is in the file.
  std::string extra = g.text;
  extra.insert(g.xref_at, "40 0 obj\n[/found]\nendobj\n");
  OPENED h(write_file("missing.pdf", extra));
  ASSERT_EQ(h.status, 0);
  EXPECT_EQ(h.object(40), "[/found]");
  // And one that is nowhere: a named error.
  EXPECT_EQ(h.object(41), "error syntaxerror");
}

TEST(PdfReaderRepair, MissingEndobjEndsTheObjectAtTheNextHeader) {
  PDFGEN g = sample_document();
  std::string text = g.build();
  std::size_t at = text.find("endobj", g.offsets[5]);
  text.replace(at, 6, "      ");
  OPENED f(write_file("endobj.pdf", text));
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(f.object(5), "<</BaseFont /Helvetica /Subtype /Type1 /Type /Font >>");
  EXPECT_EQ(f.object(6).substr(0, 9), "<</Author");
}

TEST(PdfReaderRepair, AFilteredStreamReadsToItsEndOfDataWhateverItsLength) {
  PDFGEN g = sample_document();
  std::string text = g.build();
  std::size_t at = text.find("/Length 31", g.offsets[7]);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 10, "/Length 3 ");
  OPENED f(write_file("short-length.pdf", text));
  EXPECT_EQ(f.stream(7), "Hello, hex data");
  // Without a filter a length short of "endstream" is mended to reach it.
  std::size_t plain = text.find("/Length 44", g.offsets[4]);
  ASSERT_NE(plain, std::string::npos);
  text.replace(plain, 10, "/Length 5 ");
  OPENED h(write_file("short-plain.pdf", text));
  EXPECT_EQ(h.stream(4), "BT /F1 24 Tf 72 720 Td (Hello, reader) Tj ET");
}

// A cross-reference stream of the entries (type, field 2, field 3), widths
// 1 4 2, uncompressed.
std::string xref_stream(int number, const std::vector<std::array<long, 3>>& entries, const std::string& extra) {
  std::string data;
  for (auto& e : entries) {
    data += static_cast<char>(e[0]);
    for (int k = 3; k >= 0; --k) data += static_cast<char>((e[1] >> (8 * k)) & 0xFF);
    for (int k = 1; k >= 0; --k) data += static_cast<char>((e[2] >> (8 * k)) & 0xFF);
  }
  return std::to_string(number) + " 0 obj\n<< /Type /XRef /W [1 4 2] " + extra + " /Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

TEST(PdfReaderRepair, AHybridFileReadsTheTableAndItsStream) {
  // Objects 1 to 8 in the body and the table; object 9 only in an object
  // stream that only the cross-reference stream lists.
  PDFGEN g = sample_document();
  g.build();
  std::string text = g.text.substr(0, g.xref_at);
  std::string objstm_data = "9 0 (in the object stream)";
  std::size_t objstm_at = text.size();
  text += "10 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(objstm_data.size()) +
          " >>\nstream\n" + objstm_data + "\nendstream\nendobj\n";
  std::size_t xrefstm_at = text.size();
  text += xref_stream(11, {{2, 10, 0}, {1, static_cast<long>(objstm_at), 0}}, "/Index [9 2] /Size 12");
  std::size_t table_at = text.size();
  text += "xref\n0 9\n0000000000 65535 f \n";
  for (int i = 1; i <= 8; ++i) text += PDFGEN::entry(g.offsets[static_cast<std::size_t>(i)]);
  text += "trailer\n<< /Size 12 /Root 1 0 R /XRefStm " + std::to_string(xrefstm_at) + " >>\nstartxref\n" +
          std::to_string(table_at) + "\n%%EOF\n";
  OPENED f(write_file("hybrid.pdf", text));
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(f.object(9), "<" + hex_bytes(reinterpret_cast<const std::uint8_t*>("in the object stream"), 20) + ">");
  EXPECT_EQ(f.object(5), "<</BaseFont /Helvetica /Subtype /Type1 /Type /Font >>");
  // The table's entries come first in the list.
  EXPECT_EQ(f.reader.xref->first, 0);
  EXPECT_EQ(f.reader.in_use_objects().back(), 10);
}

// An update written as a cross-reference stream over a file of classic
// tables: each section is read as what it is, not as the newest one is.
TEST(PdfReaderRepair, AStreamSectionOverATableReadsBoth) {
  PDFGEN g = sample_document();
  g.build();
  std::string text = g.text;
  const std::size_t added = text.size();
  text += "9 0 obj\n(added by the update)\nendobj\n";
  const std::size_t stream_at = text.size();
  text += xref_stream(10, {{1, static_cast<long>(added), 0}, {1, static_cast<long>(stream_at), 0}},
                      "/Index [9 2] /Size 11 /Root 1 0 R /Prev " + std::to_string(g.xref_at));
  text += "startxref\n" + std::to_string(stream_at) + "\n%%EOF\n";
  CAPTURE console;
  OPENED f(write_file("table-then-stream.pdf", text));
  ASSERT_EQ(f.status, 0) << console.text;
  EXPECT_EQ(console.text.find("bad XRef stream"), std::string::npos) << console.text;
  EXPECT_EQ(f.object(9), "<" + hex_bytes(reinterpret_cast<const std::uint8_t*>("added by the update"), 19) + ">");
  EXPECT_EQ(f.object(5), "<</BaseFont /Helvetica /Subtype /Type1 /Type /Font >>");
  EXPECT_EQ(f.reader.in_use_objects().size(), 10u);
}

// Words after an entry's "n" or "f" are passed over to the line's end, and
// blank lines between entries are white space: the table reads as without them.
TEST(PdfReaderRepair, RemarksAfterTableEntriesArePassedOver) {
  PDFGEN g = sample_document();
  std::string text = g.build();
  const std::size_t table = text.find("0000000000 65535 f \n", g.xref_at);
  text.replace(table, 20, "0000000000 65535 f don't panic \n\n\n");
  const std::size_t second = text.find(" n \n", table);
  text.replace(second, 4, " n life is too short\r\n");
  CAPTURE console;
  OPENED f(write_file("remarks.pdf", text));
  ASSERT_EQ(f.status, 0) << console.text;
  EXPECT_EQ(f.reader.in_use_objects().size(), 8u);
  EXPECT_EQ(f.object(5), "<</BaseFont /Helvetica /Subtype /Type1 /Type /Font >>");
  EXPECT_EQ(f.object(2), "<</Count 1 /Kids [3 0 R] /Type /Pages >>");
}

// The second edition of the format writes "%PDF-2.0".
TEST(PdfReaderRepair, AHeaderOfVersionTwoOpens) {
  PDFGEN g = sample_document();
  g.header = "%PDF-2.0\n%\xE2\xE3\xCF\xD3\n";
  CAPTURE console;
  OPENED f(write_file("two.pdf", g.build()));
  ASSERT_EQ(f.status, 0) << console.text;
  EXPECT_NE(console.text.find("% PDF version: 2.0\n"), std::string::npos) << console.text;
  EXPECT_EQ(f.object(5), "<</BaseFont /Helvetica /Subtype /Type1 /Type /Font >>");
}

TEST(PdfReaderRepair, PrevLoopsEndTheChain) {
  // Two sections whose /Prev point at each other, and one that points at
  // itself: the chain ends at the first section already read.
  PDFGEN g = sample_document();
  g.build();
  std::string text = g.text.substr(0, g.xref_at);
  std::size_t first = text.size();
  std::string first_table = "xref\n0 5\n0000000000 65535 f \n";
  for (int i = 1; i <= 4; ++i) first_table += PDFGEN::entry(g.offsets[static_cast<std::size_t>(i)]);
  std::size_t second = first + first_table.size() + 80;
  std::string trailer1 = "trailer\n<< /Size 9 /Root 1 0 R /Prev " + std::to_string(second) + " >>\n";
  trailer1.resize(80, ' ');
  text += first_table + trailer1;
  ASSERT_EQ(text.size(), second);
  text += "xref\n5 4\n";
  for (int i = 5; i <= 8; ++i) text += PDFGEN::entry(g.offsets[static_cast<std::size_t>(i)]);
  text += "trailer\n<< /Size 9 /Root 1 0 R /Prev " + std::to_string(first) + " >>\nstartxref\n" +
          std::to_string(first) + "\n%%EOF\n";
  CAPTURE console;
  OPENED f(write_file("prev-loop.pdf", text));
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(console.text.find("Bogus xref structure"), std::string::npos);
  EXPECT_EQ(f.object(5), "<</BaseFont /Helvetica /Subtype /Type1 /Type /Font >>");
  EXPECT_EQ(f.object(2), "<</Count 1 /Kids [3 0 R] /Type /Pages >>");
  EXPECT_EQ(f.reader.in_use_objects().size(), 8u);
}

TEST(PdfReaderRepair, StartxrefBelowTenReadsNoSectionAndObjectsAreNull) {
  PDFGEN g = sample_document();
  std::string text = g.build();
  std::size_t at = text.rfind("startxref\n");
  text = text.substr(0, at) + "startxref\n5\n%%EOF\n";
  OPENED f(write_file("startxref5.pdf", text));
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(f.reader.xref, nullptr);
  EXPECT_EQ(f.object(5), "null");
}

TEST(PdfReaderRepair, ObjectStreamErrors) {
  struct CASE {
    const char* what;
    std::string data;
    int n;
    std::string expect9;
  };
  const CASE cases[] = {
      {"fewer objects than /N", "9 0 10 4 (one)", 2, "error rangecheck"},
      {"a header number that is no integer", "/x 0 (one)", 1, "error typecheck"},
      {"an operator in the data", "9 0 (one) moveto", 1, "error syntaxerror"},
      {"endobj is ignored", "9 0 (one) endobj", 1, "<6f6e65>"},
  };
  for (const CASE& c : cases) {
    PDFGEN g;
    g.add("<< /Type /Catalog >>");
    std::string text = g.build().substr(0, g.xref_at);
    std::size_t objstm_at = text.size();
    text += "2 0 obj\n<< /Type /ObjStm /N " + std::to_string(c.n) + " /First 4 /Length " +
            std::to_string(c.data.size()) + " >>\nstream\n" + c.data + "\nendstream\nendobj\n";
    std::size_t xref_at = text.size();
    text += xref_stream(3, {{0, 0, 65535}, {1, static_cast<long>(g.offsets[1]), 0}, {1, static_cast<long>(objstm_at), 0},
                            {1, static_cast<long>(xref_at), 0}},
                        "/Size 4 /Root 1 0 R");
    // Object 9 lives in object stream 2 (an /Index section of its own).
    std::size_t second = text.size();
    text += xref_stream(4, {{2, 2, 0}}, "/Index [9 1] /Size 10 /Root 1 0 R /Prev " + std::to_string(xref_at));
    text += "startxref\n" + std::to_string(second) + "\n%%EOF\n";
    OPENED f(write_file("objstm.pdf", text));
    ASSERT_EQ(f.status, 0) << c.what;
    EXPECT_EQ(f.object(9), c.expect9) << c.what;
  }
}

// The stream's /Length names the stream itself: the load inside the load
// fails, and the length is found at "endstream".
TEST(PdfReaderRepair, AStreamWhoseLengthNeedsTheStreamIsReadToEndstream) {
  PDFGEN g = sample_document();
  g.bodies[3] = "<< /Length 4 0 R >>\nstream\nabc\nendstream";
  OPENED f(write_file("self.pdf", g.build()));
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(f.object(4), "<</Length 3 >>");
  EXPECT_EQ(f.stream(4), "abc");
}

// Where a stream's /Length cannot be trusted the data end at the next
// "endstream" (positions counted past junk before the header); without
// one, or when the object ends before it, the stream keeps a /Length that
// stays within the file, and is not read otherwise (null is stored, with a
// warning naming the object).
TEST(PdfReaderRepair, StreamLengthsAreFoundAtEndstreamOrKeptWithinTheFile) {
  struct CASE {
    const char* what;
    std::string body;        // object 9, the last
    std::string junk;        // before the header
    std::string object;      // object 9 as loaded
    std::string data;        // its data, when it loads as a stream
    std::string warning;     // after "object 9 0: "
    bool stream_after = false;  // object 10 a sound stream
  };
  const std::string mended = "the stream's /Length is missing or wrong: it is read up to endstream, as /Length ";
  const std::string unread = "the stream has no usable /Length and no endstream: it cannot be read";
  const CASE cases[] = {
      {"no /Length, junk before the header", "<< >>\nstream\nabc\nendstream", std::string(50, 'J') + "\n",
       "<</Length 3 >>", "abc", mended + "3"},
      {"no /Length and no endstream", "<< >>\nstream\nabc", "", "null", "", unread},
      {"a /Length past the end and no endstream", "<< /Length 99999 >>\nstream\nabc", "", "null", "", unread},
      {"a /Length within the file and no endstream", "<< /Length 2 >>\nstream\nabc", "", "<</Length 2 >>", "ab", ""},
      {"no endstream before the object's end, a stream after it", "<< /Length 3 >>\nstream\nabc\n", "",
       "<</Length 3 >>", "abc", "", true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    PDFGEN g = sample_document();
    g.add(c.body);
    if (c.stream_after) g.add(PDFGEN::stream("", "a stream after it"));
    CAPTURE console;
    OPENED f(write_file("lengths.pdf", c.junk + g.build()));
    ASSERT_EQ(f.status, 0);
    EXPECT_EQ(f.object(9), c.object);
    const std::string said = "%%{{{{ Warning: object 9 0: " + c.warning + " }}}}\n";
    if (c.warning.empty()) {
      EXPECT_EQ(console.text.find("object 9 0"), std::string::npos) << console.text;
    } else {
      EXPECT_NE(console.text.find(said), std::string::npos) << console.text;
    }
    if (!c.data.empty()) {
      EXPECT_EQ(f.stream(9), c.data);
    }
    EXPECT_EQ(f.stream(4), "BT /F1 24 Tf 72 720 Td (Hello, reader) Tj ET");
  }
}

// ---- Bad input: clear errors, bounded work ----

TEST(PdfReaderBadInput, OpeningErrors) {
  struct CASE {
    const char* what;
    std::string text;
    std::string error;
    std::string message;
  };
  PDFGEN g = sample_document();
  std::string good = g.build();
  std::string huge_count = good;
  huge_count.replace(huge_count.find("xref\n0 9"), 8, "xref\n0 2147483647");
  std::string huge_stream;
  {
    PDFGEN h;
    h.add("<< /Type /Catalog >>");
    std::string t = h.build().substr(0, h.xref_at);
    std::size_t at = t.size();
    t += xref_stream(2, {{1, 9, 0}}, "/Size 2147483647 /Root 1 0 R");
    t += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
    huge_stream = t;
  }
  std::string bad_w = huge_stream;
  bad_w.replace(bad_w.find("/W [1 4 2]"), 10, "/W [1 5 2]");
  std::string short_w = huge_stream;
  short_w.replace(short_w.find("/W [1 4 2]"), 10, "/W [1 4]  ");
  std::string not_xref = huge_stream;
  not_xref.replace(not_xref.find("/Type /XRef"), 11, "/Type /X /A /XRef");
  const CASE cases[] = {
      {"no header", "%!PS-Adobe-3.0\n" + std::string(3000, ' '), "syntaxerror", "%PDF-#.# marker not found at 0\n"},
      {"header of version 3", "%PDF-3.0\n" + good.substr(good.find('\n') + 1), "syntaxerror",
       "%PDF-#.# marker not found at 0\n"},
      {"header after 2048 bytes", std::string(2100, ' ') + good, "syntaxerror", "%PDF-#.# marker not found at 0\n"},
      {"no startxref", good.substr(0, good.rfind("startxref")), "syntaxerror", "'startxref' not found\n"},
      {"absurd subsection count", huge_count, "syntaxerror", "Bogus xref structure\n"},
      {"absurd /Size", huge_stream, "syntaxerror", "Bogus xref structure\n"},
      {"/W field wider than 4", bad_w, "rangecheck", ""},
      {"/W of two fields", short_w, "rangecheck", ""},
      {"not /XRef", not_xref, "syntaxerror", "bad XRef stream\n"},
  };
  for (const CASE& c : cases) {
    CAPTURE console;
    OPENED f(write_file("bad.pdf", c.text));
    EXPECT_EQ(f.status == 0 ? "none" : pdf_error_name(f.status), c.error) << c.what;
    EXPECT_NE(console.text.find(c.message), std::string::npos) << c.what << ": " << console.text;
  }
}

TEST(PdfReaderBadInput, DeepNestingAndLongChainsEndInErrors) {
  PDFGEN g = sample_document();
  // An array nested 300,000 deep: the operand stack's limit, not the C stack.
  g.bodies[5] = std::string(300000, '[') + std::string(300000, ']');
  // Streams whose lengths are each the next stream: loading nests, bounded;
  // the stream at the limit and those above it are read to "endstream".
  int first = static_cast<int>(g.bodies.size()) + 1;
  for (int i = 0; i < 1000; ++i)
    g.add("<< /Length " + std::to_string(first + i + 1) + " 0 R >>\nstream\nx\nendstream");
  g.add("1");
  OPENED f(write_file("deep.pdf", g.build()));
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(f.object(6), "null");  // the parse failed: null is stored
  EXPECT_EQ(f.object(first), "<</Length 1 >>");
  EXPECT_EQ(f.object(first + 999), "<</Length 1 >>");
  EXPECT_EQ(f.object(5), "<</BaseFont /Helvetica /Subtype /Type1 /Type /Font >>");
}

TEST(PdfReaderBadInput, ManyMissingObjectsScanTheFileOnce) {
  // 2000 objects the table does not list: each is found through the one
  // index of headers (a scan per object would take 2000 passes).
  PDFGEN g;
  g.add("<< /Type /Catalog >>");
  for (int i = 0; i < 2000; ++i) g.add("[" + std::to_string(i) + "]");
  std::string text = g.build();
  for (int i = 2; i <= 2001; ++i) g.set_entry(i, 0, 0, 'f');
  OPENED f(write_file("missing-many.pdf", g.text));
  ASSERT_EQ(f.status, 0);
  for (int i = 2; i <= 2001; i += 199) EXPECT_EQ(f.object(i), "[" + std::to_string(i - 2) + "]");
}

// ---- Save and restore ----

TEST(PdfReaderVm, RestoreUnloadsObjectsLoadedInsideTheSave) {
  PDFGEN g = sample_document();
  OPENED f(write_file("restore.pdf", g.build()));
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(f.object(2), "<</Count 1 /Kids [3 0 R] /Type /Pages >>");  // loaded at level 0
  ASSERT_EQ(run_framed([] { op_save(nullptr); }), 0);
  OBJ save = *opnd(1);
  EXPECT_EQ(f.object(5), "<</BaseFont /Helvetica /Subtype /Type1 /Type /Font >>");
  auto cell = [&](int n) {
    OBJ ref = make_obj(PDFREF, static_cast<std::uint32_t>(n), 0);
    return *f.reader.load_object(&ref);
  };
  ASSERT_EQ(cell(5).objtype(), DICT);
  ps_push(save);
  ASSERT_EQ(run_framed([] { op_restore(nullptr); }), 0);
  // Object 5 is an unloaded entry again, object 2 stayed loaded; both load.
  XREFENTRY* e5 = nullptr;
  for (XREFBLOCK* b = f.reader.xref; b; b = b->next)
    if (b->first <= 5 && 5 < b->first + b->count) e5 = &b->entries()[5 - b->first];
  ASSERT_NE(e5, nullptr);
  EXPECT_EQ(e5->cell.objtype(), MARK);
  EXPECT_EQ(cell(2).objtype(), DICT);
  EXPECT_EQ(f.object(5), "<</BaseFont /Helvetica /Subtype /Type1 /Type /Font >>");
}

TEST(PdfReaderVm, UpdateBaseServesTheWriter) {
  std::int64_t prev, length, size;
  OBJ root;
  pdfload::fresh_reader_interpreter();
  EXPECT_EQ(pdf_update_base(&prev, &length, &size, &root), 0);
  PDFGEN g = sample_document();
  std::string text = g.build();
  OPENED f(write_file("update.pdf", std::string(10, 'x') + text));
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(pdf_update_base(&prev, &length, &size, &root), 1);
  EXPECT_EQ(prev, static_cast<std::int64_t>(g.xref_at));
  EXPECT_EQ(length, static_cast<std::int64_t>(text.size()));
  EXPECT_EQ(size, 9);
  EXPECT_EQ(canon(root), "1 0 R");
}

// ---- The corpus ----

TEST(PdfReaderCorpus, EveryFileOpensAndLoadsOrStopsWithANamedErrorInTime) {
  std::filesystem::path corpus;
  if (const char* env = std::getenv("TESSEL_CORPUS")) corpus = std::filesystem::path(env) / "pdf";
  if (corpus.empty() || !std::filesystem::exists(corpus)) {
    const char* src = std::getenv("TESSEL_SOURCE_DIR");
    corpus = std::filesystem::path(src ? src : ".") / ".." / "shared" / "corpus" / "pdf";
  }
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  // The loader tool runs each file in its own process under a time limit,
  // so a hang shows as a timeout and a crash as a signal.
  std::string tool = (std::filesystem::path(Q5_PDF_LOAD_TOOL)).string();
#ifdef Q5_PDF_SANITIZED
  const int limit = 30;
#else
  const int limit = 10;
#endif
  int files = 0;
  // In name order, so that a sample is the same files on every machine.
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(corpus))
    if (entry.path().extension() == ".pdf") inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  tessel::testing::CaseSample sample("corpus files");
  for (const std::filesystem::path& path : inputs) {
    if (!sample.take()) continue;
    const std::filesystem::directory_entry entry(path);
    ++files;
    int status = 0;
    std::string out = run_command("timeout " + std::to_string(limit) + " " + quote(tool) + " " +
                                      quote(entry.path().string()) + " 2>/dev/null",
                                  &status);
    EXPECT_TRUE(status == 0 || status == 1) << entry.path() << " status " << status << " (124: time limit)";
    std::size_t at = out.rfind(entry.path().string() + ": open ");
    ASSERT_NE(at, std::string::npos) << entry.path();
    std::string line = out.substr(at);
    // Opened, or stopped with an error that has a name.
    EXPECT_TRUE(line.find(": open ok,") != std::string::npos || line.find(", first error ") != std::string::npos)
        << line;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace q5::pdftest
