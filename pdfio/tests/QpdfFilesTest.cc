// Files made by qpdf (an independent writer) and the shared corpus of real
// files, with qpdf and poppler's pdfinfo as oracles for page counts and
// media boxes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "common/tests/CaseSample.h"
#include "platform/TempFolder.h"
#include "pdfio/Document.h"
#include "pdfio/Stack.h"
#include "pdfio/tests/PdfBuilder.h"
#include "tools/pdfio-dump/Dump.h"

using namespace PDFIO;
using pdfio_test::PageTreeFile;
using pdfio_test::PdfBuilder;

namespace {

struct CommandResult {
  int status = -1;
  std::string out;
};

CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
  int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

bool HaveTool(const char* tool) { return RunCommand(std::string("command -v ") + tool).status == 0; }

std::string Quote(const std::string& path) { return "'" + path + "'"; }

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string WriteSample(const std::string& bytes, const char* suffix = ".pdf") {
  auto path = platform::MakeTempFile("qpdf", suffix).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Twelve pages in a two-level tree; some boxes inherited from the nodes.
std::string SourcePdf() {
  PdfBuilder b;
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 12 /MediaBox [0 0 612 792] >>");
  std::string kids3, kids4;
  for (int i = 0; i < 6; ++i) kids3 += std::to_string(10 + i) + " 0 R ";
  for (int i = 6; i < 12; ++i) kids4 += std::to_string(10 + i) + " 0 R ";
  b.Obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [" + kids3 + "] /Count 6 >>");
  b.Obj(4, "<< /Type /Pages /Parent 2 0 R /Kids [" + kids4 + "] /Count 6 /MediaBox [0 0 595 842] >>");
  for (int i = 0; i < 12; ++i) {
    std::string box = i % 4 == 1 ? " /MediaBox [0 0 " + std::to_string(200 + i) + " 300.5]" : "";
    b.Obj(10 + i, "<< /Type /Page /Parent " + std::to_string(i < 6 ? 3 : 4) + " 0 R /Contents 30 0 R" + box + " >>");
  }
  b.StreamObj(30, "", "0 0 m 100 100 l S");
  b.Table("/Size 31 /Root 1 0 R");
  return b.data;
}

// "page N MediaBox [..]" lines from pdfinfo, in the dump's format.
std::string PdfinfoBoxes(const std::string& path, int pages) {
  CommandResult r = RunCommand("pdfinfo -f 1 -l " + std::to_string(pages) + " -box " + Quote(path));
  std::istringstream in(r.out);
  std::string line, out;
  while (std::getline(in, line)) {
    int page;
    char kind[16];
    double v[4];
    if (std::sscanf(line.c_str(), "Page %d %15s %lf %lf %lf %lf", &page, kind, &v[0], &v[1], &v[2], &v[3]) == 6 &&
        std::string(kind) == "MediaBox:") {
      out += "page " + std::to_string(page) + " MediaBox [";
      for (int i = 0; i < 4; ++i) out += (i ? " " : "") + common::FormatShortest(v[i]);
      out += "]\n";
    }
  }
  return out;
}

std::string DumpOf(const std::string& path) {
  std::ostringstream out;
  pdfio_dump::Dump(path.c_str(), false, out);
  return out.str();
}

// Two dumps alike but for the boxes' digits: pdfinfo prints two decimals.
void ExpectSameBoxes(const std::string& ours, const std::string& theirs, const std::string& what) {
  std::istringstream a(ours), b(theirs);
  std::string x, y;
  int line = 0;
  while (true) {
    const bool moreA = static_cast<bool>(std::getline(a, x)), moreB = static_cast<bool>(std::getline(b, y));
    ++line;
    if (!moreA || !moreB) {
      EXPECT_EQ(moreA, moreB) << what << ": line " << line << " of one dump only";
      return;
    }
    int p, q;
    double u[4], v[4];
    if (std::sscanf(x.c_str(), "page %d MediaBox [%lf %lf %lf %lf]", &p, &u[0], &u[1], &u[2], &u[3]) == 5 &&
        std::sscanf(y.c_str(), "page %d MediaBox [%lf %lf %lf %lf]", &q, &v[0], &v[1], &v[2], &v[3]) == 5) {
      EXPECT_EQ(p, q) << what;
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(u[i], v[i], 0.0051) << what << ": " << x << " / " << y;
    } else {
      EXPECT_EQ(x, y) << what;
    }
  }
}

// Our dump against qpdf's page count and pdfinfo's boxes.
void ExpectSameAsOracles(const std::string& path, const std::string& what) {
  CommandResult pages = RunCommand("qpdf --show-npages " + Quote(path));
  ASSERT_TRUE(pages.status == 0 || pages.status == 3) << what;  // 3: opened with warnings
  int n = std::stoi(pages.out);
  std::string expected = "pages: " + std::to_string(n) + "\n" + PdfinfoBoxes(path, n);
  EXPECT_EQ(DumpOf(path), expected) << what;
}

// The pages' references in order: qpdf's ("page N: n g R" lines of
// --show-pages) and ours.
// qpdf repairs what it warns about (a page met twice becomes a copy with a
// number of its own), so only a walk without warnings is compared.
std::vector<std::pair<int, int>> QpdfPageRefs(const std::string& path) {
  CommandResult show = RunCommand("qpdf --show-pages " + Quote(path));
  if (show.status != 0) return {};
  std::istringstream in(show.out);
  std::vector<std::pair<int, int>> refs;
  std::string line;
  while (std::getline(in, line)) {
    int page, number, generation;
    if (std::sscanf(line.c_str(), "page %d: %d %d R", &page, &number, &generation) == 3)
      refs.emplace_back(number, generation);
  }
  return refs;
}

std::vector<std::pair<int, int>> OurPageRefs(const std::string& path) {
  std::vector<std::pair<int, int>> refs;
  std::unique_ptr<Document> document(Document::Open(path.c_str(), 0, nullptr));
  Object count;
  document->GetPage(count, INT32_MAX);
  for (int i = 0; i < count.GetInt(); ++i) {
    Object page;
    document->GetPage(page, i);
    refs.emplace_back(page.RefNumber(), page.RefGeneration());
  }
  return refs;
}

void RequireOracles() {
  ASSERT_TRUE(HaveTool("qpdf")) << "qpdf is missing (Debian package qpdf)";
  ASSERT_TRUE(HaveTool("pdfinfo")) << "pdfinfo is missing (Debian package poppler-utils)";
}

}  // namespace

TEST(PdfioQpdfFiles, QpdfWrittenFlavoursAndDamagedVariants) {
  RequireOracles();
  std::string source = WriteSample(SourcePdf());
  ExpectSameAsOracles(source, "our own source file");

  std::string plain = source + ".plain.pdf", qdf = source + ".qdf.pdf";
  ASSERT_EQ(RunCommand("qpdf --object-streams=disable --compress-streams=n " + Quote(source) + " " + Quote(plain)).status, 0);
  ASSERT_EQ(RunCommand("qpdf --qdf " + Quote(source) + " " + Quote(qdf)).status, 0);
  ExpectSameAsOracles(plain, "--object-streams=disable");
  ExpectSameAsOracles(qdf, "--qdf");

  const std::string bytes = Slurp(plain);
  std::size_t afterHeader = bytes.find('\n', bytes.find('\n') + 1) + 1;
  // Every offset off by 500 bytes.
  std::string shifted = bytes;
  shifted.insert(afterHeader, std::string(500, ' '));
  ExpectSameAsOracles(WriteSample(shifted), "shifted offsets");
  // Junk before the header.
  std::string junk = std::string(1000, 'j') + bytes;
  EXPECT_EQ(DumpOf(WriteSample(junk)), DumpOf(plain)) << "junk prefix";
  // A missing "endobj".
  std::string missing = bytes;
  std::size_t third = missing.find("endobj");
  third = missing.find("endobj", third + 1);
  third = missing.find("endobj", third + 1);
  missing.replace(third, 6, "      ");
  ExpectSameAsOracles(WriteSample(missing), "missing endobj");
  // An appended incremental update that changes the first page's box.
  std::size_t startxref = bytes.rfind("startxref");
  std::string prev = bytes.substr(startxref + 10, bytes.find('\n', startxref + 10) - startxref - 10);
  CommandResult show = RunCommand("qpdf --show-pages " + Quote(plain));
  int firstPage = 0;
  ASSERT_EQ(std::sscanf(show.out.c_str(), "page 1: %d", &firstPage), 1);
  CommandResult pageText = RunCommand("qpdf --show-object=" + std::to_string(firstPage) + " " + Quote(plain));
  std::string updated = pageText.out;
  std::size_t close = updated.rfind(">>");
  ASSERT_NE(close, std::string::npos);
  updated.insert(close, " /MediaBox [0 0 123 456] ");
  std::string update = bytes;
  if (update.back() != '\n') update += '\n';
  std::size_t at = update.size();
  update += std::to_string(firstPage) + " 0 obj\n" + updated + "\nendobj\n";
  std::size_t xref = update.size();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", at);
  CommandResult trailer = RunCommand("qpdf --show-object=trailer " + Quote(plain));
  std::string t = trailer.out;
  t.insert(t.rfind(">>"), " /Prev " + prev + " ");
  update += "xref\n" + std::to_string(firstPage) + " 1\n" + entry + "trailer\n" + t + "\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
  std::string updatePath = WriteSample(update);
  ExpectSameAsOracles(updatePath, "incremental update");
  EXPECT_NE(DumpOf(updatePath).find("page 1 MediaBox [0 0 123 456]"), std::string::npos);
}

TEST(PdfioQpdfFiles, ObjectStreamsWrittenByQpdf) {
  RequireOracles();
  std::string source = WriteSample(SourcePdf());
  std::string generated = source + ".objstm.pdf";
  ASSERT_EQ(RunCommand("qpdf --object-streams=generate " + Quote(source) + " " + Quote(generated)).status, 0);
  std::unique_ptr<Document> document;
  try {
    document.reset(Document::Open(generated.c_str(), 0, nullptr));
  } catch (PDFIO_ERROR_CODE code) {
    PopTo(0);
    FAIL() << ErrorText(code);
  }
  ExpectSameAsOracles(generated, "--object-streams=generate");
}

// Flat and nested trees of 1,000 and 16,000 pages (with boxes of their own
// and inherited from nodes): the same pages in the same order as qpdf, and
// the same boxes as pdfinfo. The benchmark bench_pdfio_pages checks 100,000
// pages the same way (the oracles alone take several seconds there).
TEST(PdfioQpdfFiles, GeneratedPageTreesAgreeWithQpdf) {
  RequireOracles();
  for (int pages : {1000, 16000}) {
    for (bool nested : {false, true}) {
      const std::string what = std::to_string(pages) + (nested ? " pages, nested" : " pages, flat");
      const std::string path = WriteSample(PageTreeFile(pages, nested));
      ExpectSameAsOracles(path, what);
      const auto ours = OurPageRefs(path);
      EXPECT_EQ(ours.size(), static_cast<std::size_t>(pages)) << what;
      EXPECT_TRUE(ours == QpdfPageRefs(path)) << what;
    }
  }
}

namespace {

// A file whose objects all lie in an object stream, with a cross-reference
// stream: catalog 1, page tree 2, pages 3 and 4, a string 5.
struct StreamFile {
  std::string startxref;  // empty: the stream's own offset
  std::string xrefDict;   // more entries of the cross-reference stream
  std::uint32_t catalogOffset = 0;  // non-zero: the catalog's entry is in use at this offset
};

std::string ObjectStreamFile(const StreamFile& f) {
  PdfBuilder b("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
  const std::int64_t stm = b.ObjStm(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                         {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                                         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 20] >>"},
                                         {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 30 40] >>"},
                                         {5, "(in the stream)"}});
  std::map<int, std::vector<std::uint32_t>> entries = {{0, {0, 0, 65535}}, {10, {1, std::uint32_t(stm), 0}}};
  for (std::uint32_t n = 1; n <= 5; ++n) entries[int(n)] = {2, 10, n - 1};
  if (f.catalogOffset) entries[1] = {1, f.catalogOffset, 0};
  const std::int64_t at = b.XrefStream(11, entries, "/Size 11 /Root 1 0 R " + f.xrefDict, false);
  b.data += "startxref\n" + (f.startxref.empty() ? std::to_string(at) : f.startxref) + "\n%%EOF\n";
  return b.data;
}

// The three-page table file, its end from "startxref" on replaced unless
// `end` is empty.
std::string TableFile(const std::string& trailer, const std::string& end) {
  PdfBuilder b = pdfio_test::ThreePages();
  b.Table("/Size 7 /Root 1 0 R " + trailer);
  return end.empty() ? b.data : b.data.substr(0, b.data.rfind("startxref")) + end;
}

}  // namespace

// Cross-reference data that cannot be used, each kind in a small file:
// the file is rebuilt from its objects, object streams included, and reads
// as qpdf and pdfinfo read the same file undamaged (neither rebuilds the
// damaged stream files: they find no trailer dictionary).
TEST(PdfioQpdfFiles, UnusableCrossReferenceDataIsReconstructed) {
  RequireOracles();
  const std::string table = TableFile("", "");
  const std::string stream = ObjectStreamFile({});
  const std::string stmOffset = std::to_string(stream.find("10 0 obj"));
  const struct {
    const char* what;
    std::string damaged;
    const std::string& intact;
  } cases[] = {
      {"startxref 0", TableFile("", "startxref\n0\n%%EOF\n"), table},
      {"no startxref", TableFile("", "%%EOF\n"), table},
      {"startxref into an object, a trailer with a word that is no keyword",
       TableFile("/Extra [ [ /A !2 ] ]", "startxref\n60\n%%EOF\n"), table},
      {"stream file, startxref at an object stream", ObjectStreamFile({stmOffset, "", 0}), stream},
      {"stream file, cross-reference data that is not zlib data", ObjectStreamFile({"", "/Filter /FlateDecode", 0}),
       stream},
      {"stream file, /DecodeParms that are no dictionary", ObjectStreamFile({"", "/DecodeParms 5", 0}), stream},
      {"stream file, the catalog's entry at an offset that holds no object", ObjectStreamFile({"", "", 30}), stream},
  };
  // The undamaged files themselves read as the oracles read them.
  ExpectSameAsOracles(WriteSample(table), "the table file");
  ExpectSameAsOracles(WriteSample(stream), "the stream file");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteSample(c.damaged), intact = WriteSample(c.intact);
    std::unique_ptr<Document> document;
    try {
      document.reset(Document::Open(path.c_str(), 0, nullptr));
    } catch (PDFIO_ERROR_CODE code) {
      PopTo(0);
      ADD_FAILURE() << ErrorText(code);
      continue;
    }
    EXPECT_TRUE(document->reconstructed);
    EXPECT_EQ(DumpOf(path), DumpOf(intact));
    EXPECT_TRUE(OurPageRefs(path) == QpdfPageRefs(intact));
    if (&c.intact == &stream) {
      Object five = Object::Ref(5, 0, document.get());
      Object::Resolve(five);
      EXPECT_EQ(five.StringBytes(), "in the stream");
    }
  }
}

namespace {

// What the library makes of one file, worked out in a child process that
// is killed after `seconds`, so that no file can hang or crash the test.
struct OurReading {
  bool finished = false;  // false: the child crashed or ran out of time
  int error = 0;
  int pages = -1;
  std::vector<std::pair<int, int>> refs;
  std::string dump;
};

OurReading ReadBounded(const std::string& path, unsigned seconds) {
  OurReading r;
  int channel[2];
  if (pipe(channel) != 0) return r;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    alarm(seconds);
    std::ostringstream out;
    try {
      std::unique_ptr<Document> document(Document::Open(path.c_str(), 0, nullptr));
      Object count;
      document->GetPage(count, INT32_MAX);
      out << "pages " << count.GetInt() << "\n";
      for (int i = 0; i < count.GetInt(); ++i) {
        Object page;
        document->GetPage(page, i);
        out << "ref " << page.RefNumber() << " " << page.RefGeneration() << "\n";
      }
    } catch (PDFIO_ERROR_CODE code) {
      PopTo(0);
      out << "error " << static_cast<int>(code) << "\n";
    }
    out << "dump\n" << DumpOf(path);
    const std::string text = out.str();
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = write(channel[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += std::size_t(n);
    }
    _exit(0);
  }
  close(channel[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  close(channel[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
  const std::size_t dump = text.find("dump\n");
  if (dump == std::string::npos) return r;
  r.finished = true;
  r.dump = text.substr(dump + 5);
  std::istringstream in(text.substr(0, dump));
  for (std::string word; in >> word;) {
    if (word == "pages") in >> r.pages;
    if (word == "error") in >> r.error;
    if (word == "ref") {
      std::pair<int, int> ref;
      in >> ref.first >> ref.second;
      r.refs.push_back(ref);
    }
  }
  return r;
}

// "R = n" of qpdf's --show-encryption, 0 when the file is not encrypted.
int QpdfRevision(const std::string& path) {
  CommandResult r = RunCommand("timeout 60 qpdf --show-encryption " + Quote(path));
  const std::size_t at = r.out.find("R = ");
  return at == std::string::npos ? 0 : std::atoi(r.out.c_str() + at + 4);
}

}  // namespace

// Every file of the corpus (a sample of at most 400 when it is larger):
// the files qpdf opens cleanly open here with its pages and pdfinfo's
// boxes; no file crashes or hangs the library; and the files qpdf reads
// (cleanly or by repair) that the library refuses are listed with the
// reason, which must be AES-256 encryption (kept outside the library) or
// one of the library's own limits.
TEST(PdfioQpdfFiles, CorpusOpensLikeQpdf) {
  namespace fs = std::filesystem;
  fs::path folder;
  if (const char* env = std::getenv("TESSEL_CORPUS"))
    folder = fs::path(env) / "pdf";
  else if (const char* source = std::getenv("TESSEL_SOURCE_DIR"))
    folder = fs::path(source) / ".." / "shared" / "corpus" / "pdf";
  if (folder.empty() || !fs::is_directory(folder)) GTEST_SKIP() << "no corpus (TESSEL_CORPUS or ../shared/corpus)";
  RequireOracles();

  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  constexpr std::size_t kMaxFiles = 400;
  constexpr unsigned kSecondsPerFile = 30;
  if (files.size() > kMaxFiles) {
    // An even spread over the sorted names, the same on every run.
    std::vector<fs::path> sample;
    for (std::size_t i = 0; i < kMaxFiles; ++i) sample.push_back(files[i * files.size() / kMaxFiles]);
    std::cout << "a sample of " << kMaxFiles << " of the corpus's " << files.size() << " files\n";
    files = std::move(sample);
  }
  int compared = 0;
  std::vector<std::string> refused, unexplained;
  tessel::testing::CaseSample sample("corpus files");
  for (const fs::path& file : files) {
    if (!sample.take()) continue;
    const std::string path = file.string(), name = file.filename().string();
    CommandResult pages = RunCommand("timeout 60 qpdf --show-npages " + Quote(path));
    CommandResult check = RunCommand("timeout 60 qpdf --check " + Quote(path));
    const bool qpdfReads = (pages.status == 0 || pages.status == 3) && !pages.out.empty() &&
                           std::isdigit(static_cast<unsigned char>(pages.out[0]));
    const OurReading ours = ReadBounded(path, kSecondsPerFile);
    EXPECT_TRUE(ours.finished) << name << ": crashed or took over " << kSecondsPerFile << " s";
    if (!ours.finished) continue;
    if (ours.error) {
      if (!qpdfReads) continue;  // refused by both
      const std::string why = ErrorText(static_cast<PDFIO_ERROR_CODE>(ours.error));
      const int revision = QpdfRevision(path);
      if (revision >= 5)
        refused.push_back(name + ": AES-256 (revision " + std::to_string(revision) + "), " + why);
      else if (ours.error == PDFIO_ERR_LIMIT)
        refused.push_back(name + ": a limit of the library, " + why);
      else
        unexplained.push_back(name + ": " + why);
      continue;
    }
    if (!qpdfReads || check.status == 3) {
      // qpdf refuses the file or reads it only by repair: a repair may
      // differ from qpdf's, so only what each made of it is shown.
      std::cout << name << ": qpdf " << (qpdfReads ? "repairs it, " + std::to_string(std::stoi(pages.out)) + " pages"
                                                   : std::string("refuses it"))
                << "; ours: " << ours.pages << " pages\n";
      continue;
    }
    EXPECT_EQ(ours.pages, std::stoi(pages.out)) << name;
    // The pages are qpdf's, and their boxes pdfinfo's.
    const auto theirs = QpdfPageRefs(path);
    if (!theirs.empty()) {
      EXPECT_TRUE(ours.refs == theirs) << name;
    }
    ExpectSameBoxes(ours.dump, "pages: " + std::to_string(ours.pages) + "\n" + PdfinfoBoxes(path, ours.pages), name);
    ++compared;
  }
  std::cout << compared << " of " << files.size() << " files compared with qpdf\n";
  std::cout << "qpdf reads, the library refuses: " << refused.size() + unexplained.size() << " files\n";
  for (const std::string& line : refused) std::cout << "  " << line << "\n";
  for (const std::string& line : unexplained) ADD_FAILURE() << "refused for no kept reason: " << line;
  EXPECT_GT(compared, 0);
}
