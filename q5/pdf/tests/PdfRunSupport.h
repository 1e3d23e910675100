// What the tests that run q5 on PDF files share: a folder of their own,
// small PDF documents written from content streams, q5 run as a program
// with a time limit, and the oracles (pdftoppm, Ghostscript, qpdf) with the
// comparison of their page images against q5's.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "q5/devices/tests/CommandOutput.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/testing/RasterImage.h"
#include "q5/pdf/tests/PdfFromObjects.h"

namespace q5::pdfrun {

namespace fs = std::filesystem;
using q5::testing::RASTER_IMAGE;

// ---- Files ----

inline fs::path fresh_folder() {
  std::string tmpl = (fs::temp_directory_path() / "q5pdfrun-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  return made ? fs::path(made) : fs::path();
}

struct FOLDER {
  fs::path path = fresh_folder();
  ~FOLDER() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

inline std::string read_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// ---- A PDF of pages ----

struct PAGE {
  std::string content;
  std::string entries = "/MediaBox [0 0 400 250]";  // further page dictionary entries
  std::vector<std::string> more_contents;          // /Contents becomes an array
};

// Objects: 1 catalog, 2 page tree, then `shared` (3, 4, ...), then each page
// and its content streams.
struct PDFDOC {
  std::vector<std::string> shared;
  std::vector<PAGE> pages;
  std::string pages_entries;  // replaces the page tree's /Kids and /Count when set

  static std::string stream(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  }

  std::string text() const {
    std::vector<std::string> objs(2);
    objs[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    for (const std::string& s : shared) objs.push_back(s);
    std::string kids;
    for (const PAGE& p : pages) {
      int page_number = static_cast<int>(objs.size()) + 1;
      kids += std::to_string(page_number) + " 0 R ";
      std::string contents;
      int first = page_number + 1;
      std::size_t n = 1 + p.more_contents.size();
      if (p.more_contents.empty()) {
        contents = std::to_string(first) + " 0 R";
      } else {
        contents = "[";
        for (std::size_t i = 0; i < n; ++i) contents += std::to_string(first + static_cast<int>(i)) + " 0 R ";
        contents += "]";
      }
      objs.push_back("<< /Type /Page /Parent 2 0 R " + p.entries + " /Contents " + contents + " >>");
      objs.push_back(stream(p.content));
      for (const std::string& c : p.more_contents) objs.push_back(stream(c));
    }
    objs[1] = "<< /Type /Pages " +
              (pages_entries.empty() ? "/Kids [" + kids + "] /Count " + std::to_string(pages.size()) : pages_entries) +
              " >>";
    return q5::testing::pdf_from_objects(objs);
  }
};

inline PDFDOC one_page(const std::string& content, const std::string& entries = "/MediaBox [0 0 400 250]") {
  PDFDOC d;
  d.pages.push_back({content, entries, {}});
  return d;
}

// ---- q5 ----

struct RUN {
  int status = -1;     // exit status; -1 when q5 did not exit by itself
  bool timed_out = false;
  double cpu_seconds = 0;  // user and system time of the run
  std::string out, err;
  std::vector<RASTER_IMAGE> previews;  // in page order
  std::string preview_error;
};

// A run's processor time limit, a guard against a hang and not a measure
// (benchmarks measure speed): ten times and more what the slowest file of
// the corpus takes on a quiet machine, 4.4 s in the main tree and 43 s in
// the sanitizer tree. Processor time, not wall time: on a machine busy with
// other work a run may wait many times its own time for a core. A run that
// waits without working (a hang on input, a lock) is caught by the wall
// time limit, ten times as long.
#ifdef Q5_PDF_SANITIZED
constexpr unsigned kSecondsPerFile = 600;
#else
constexpr unsigned kSecondsPerFile = 60;
#endif
constexpr unsigned kWallSecondsPerFile = 10 * kSecondsPerFile;

inline std::string time_limit_text() {
  return "no end within " + std::to_string(kSecondsPerFile) + " s of processor time (or " +
         std::to_string(kWallSecondsPerFile) + " s of wall time)";
}

// Runs q5 in `folder` on `file` (inside it) with the words before it; reads
// the previews file.1.tif, file.2.tif ... it wrote.
inline RUN run_q5(const fs::path& folder, const std::vector<std::string>& words, const std::string& file) {
  RUN r;
  const fs::path out_file = folder / "q5.out", err_file = folder / "q5.err";
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(out_file.c_str(), "w", stdout) ||
        !std::freopen(err_file.c_str(), "w", stderr) || ::chdir(folder.c_str()) != 0)
      ::_exit(127);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    // SIGXCPU ends the run at the limit (SIGKILL a second later); no core file.
    const rlimit cpu{kSecondsPerFile, kSecondsPerFile + 1}, core{0, 0};
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0 || ::setrlimit(RLIMIT_CORE, &core) != 0) ::_exit(127);
    std::vector<std::string> args{Q5_BINARY};
    args.insert(args.end(), words.begin(), words.end());
    args.push_back(file);
    std::vector<char*> argv;
    for (std::string& w : args) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // A run past its time is a hang: it is killed and the test fails.
  int wstatus = 0;
  rusage usage{};
  for (unsigned waited = 0;; waited += 1) {
    pid_t done = ::wait4(pid, &wstatus, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) return r;
    if (waited >= kWallSecondsPerFile * 20) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &wstatus, 0, &usage);
      r.timed_out = true;
      break;
    }
    ::usleep(50000);
  }
  r.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (WIFSIGNALED(wstatus) && (WTERMSIG(wstatus) == SIGXCPU || r.cpu_seconds >= kSecondsPerFile)) r.timed_out = true;
  if (!r.timed_out && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  r.out = read_text(out_file);
  r.err = read_text(err_file);
  const std::string stem = fs::path(file).stem().string();
  // Files are named by page number: a page selection leaves gaps.
  for (int n = 1; n <= 100; ++n) {
    fs::path tif = folder / (stem + "." + std::to_string(n) + ".tif");
    if (!fs::exists(tif)) continue;
    auto page = q5::testing::read_preview_tiff(tif, &r.preview_error);
    if (!page) break;
    r.previews.push_back(std::move(*page));
  }
  return r;
}

// The document run with "/pdf /pv /pvr=72" and the extra words.
inline RUN run_pdf(const PDFDOC& doc, const std::vector<std::string>& extra = {}, const std::string& name = "doc.pdf") {
  FOLDER f;
  write_text(f.path / name, doc.text());
  std::vector<std::string> words{"/pdf", "/pv", "/pvr=72"};
  words.insert(words.end(), extra.begin(), extra.end());
  return run_q5(f.path, words, name);
}

// ---- Oracles ----

inline std::vector<RASTER_IMAGE> read_pages(const fs::path& folder, const std::string& prefix, const std::string& ext) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind(prefix, 0) == 0 && e.path().extension() == ext) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<RASTER_IMAGE> pages;
  for (const fs::path& p : files) {
    std::string error;
    if (auto page = q5::testing::read_raster(p, &error)) pages.push_back(std::move(*page));
  }
  return pages;
}

// How pdftoppm draws a file for the comparisons: gray, the crop box, no
// antialiasing; pages first..last (all when 0).
struct PDFTOPPM {
  int first = 0, last = 0;
  int dpi = 72;
  bool hide_annotations = true;
};

inline std::vector<RASTER_IMAGE> pdftoppm_file(const fs::path& file, std::string* error, const PDFTOPPM& how = {}) {
  if (q5::testing::find_program("pdftoppm").empty()) {
    *error = "pdftoppm is missing: install the Debian package poppler-utils";
    return {};
  }
  FOLDER f;
  const std::string range = how.first ? " -f " + std::to_string(how.first) + " -l " + std::to_string(how.last) : "";
  // The bound only guards against a hang: the slowest corpus file takes
  // pdftoppm 17 s on a quiet machine.
  const std::string cmd = "cd '" + f.path.string() + "' && timeout 300 pdftoppm -r " + std::to_string(how.dpi) +
                          " -gray -cropbox -aa no -aaVector no" + (how.hide_annotations ? " -hide-annotations" : "") +
                          range + " '" + file.string() + "' page 2>pdftoppm.err";
  if (std::system(cmd.c_str()) != 0) {
    *error = "pdftoppm failed: " + read_text(f.path / "pdftoppm.err");
    return {};
  }
  return read_pages(f.path, "page", ".pgm");
}

// The document's pages as pdftoppm draws them.
inline std::vector<RASTER_IMAGE> pdftoppm_pages(const PDFDOC& doc, std::string* error, int first = 0, int last = 0) {
  FOLDER f;
  write_text(f.path / "doc.pdf", doc.text());
  return pdftoppm_file(f.path / "doc.pdf", error, {.first = first, .last = last});
}

// A file's pages as Ghostscript draws them (gray, the crop box, 72 dpi, no
// antialiasing).
inline std::vector<RASTER_IMAGE> ghostscript_file(const fs::path& file, std::string* error) {
  if (q5::testing::ghostscript_program().empty()) {
    *error = "Ghostscript is missing: install the Debian package ghostscript";
    return {};
  }
  FOLDER f;
  std::string cmd = "cd '" + f.path.string() +
                    "' && gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r72 -dGraphicsAlphaBits=1 "
                    "-dUseCropBox -sOutputFile=page-%03d.pgm '" + file.string() + "' >gs.err 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    *error = "gs failed: " + read_text(f.path / "gs.err");
    return {};
  }
  return read_pages(f.path, "page", ".pgm");
}

inline std::vector<RASTER_IMAGE> ghostscript_pages(const PDFDOC& doc, std::string* error) {
  FOLDER f;
  write_text(f.path / "doc.pdf", doc.text());
  return ghostscript_file(f.path / "doc.pdf", error);
}

// At most `share` of the pixels (1 %) differ by more than `threshold` (32).
inline void expect_like(const std::vector<RASTER_IMAGE>& ours, const std::vector<RASTER_IMAGE>& theirs, const std::string& what,
                        int threshold = 32, double share = 0.01) {
  ASSERT_EQ(ours.size(), theirs.size()) << what;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    q5::testing::RASTER_DIFF d = q5::testing::compare_rasters(ours[i], theirs[i], threshold);
    EXPECT_TRUE(d.same_size) << what << " page " << i + 1 << ": " << ours[i].width << "x" << ours[i].height << " against "
                             << theirs[i].width << "x" << theirs[i].height;
    EXPECT_LE(d.differing_share(), share) << what << " page " << i + 1 << ": " << d.text();
  }
}

inline int gray_at(const RASTER_IMAGE& im, int x, int y) { return im.at(x, y)[0]; }

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The written page box is whole device pixels, so a page may be a pixel
// larger: the images are compared on the part both have.
inline RASTER_IMAGE crop(const RASTER_IMAGE& im, int w, int h) {
  RASTER_IMAGE out;
  out.width = w;
  out.height = h;
  out.mode = im.mode;
  for (int y = 0; y < h; ++y) out.pixels.insert(out.pixels.end(), im.at(0, y), im.at(0, y) + w * im.samples());
  return out;
}

// The two images cut to the part both have.
inline std::pair<RASTER_IMAGE, RASTER_IMAGE> common_part(const RASTER_IMAGE& a, const RASTER_IMAGE& b) {
  const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  return {crop(a, w, h), crop(b, w, h)};
}

inline std::string qpdf_check(const fs::path& file) {
  if (q5::testing::find_program("qpdf").empty()) return "qpdf is missing: install the Debian package qpdf";
  const std::string cmd = "qpdf --check '" + file.string() + "' >'" + file.string() + ".qpdf' 2>&1";
  return std::system(cmd.c_str()) == 0 ? std::string() : read_text(file.string() + ".qpdf");
}

// ---- A work file against its input ----

// When two renders of a page count as alike: at most `share` of the pixels
// off by more than `threshold`, and at most `far_from_edges` of them more
// than a pixel from any edge (where two rasterizers without antialiasing
// may place an edge apart).
struct TOLERANCE {
  int threshold = 64;
  double share = 0.02;
  double far_from_edges = 1.0;
};
// Text: glyph edges fall on other pixels in another rasterizer.
constexpr TOLERANCE kTextTolerance{64, 0.02};
// Fills, strokes, images and shadings.
constexpr TOLERANCE kDrawingTolerance{32, 0.01};

// One line for each page that differs beyond `tolerance` (its number from
// `numbers`, or 1, 2, ...: how far off it is), empty when all are alike.
// The written page box is whole device pixels, so a page may be a pixel
// larger or smaller each way: the images are compared on the part both have.
// `worst`, when given, receives the largest share of differing pixels.
inline std::string page_differences(const std::vector<RASTER_IMAGE>& ours, const std::vector<RASTER_IMAGE>& theirs,
                                    const TOLERANCE& tolerance = kTextTolerance, const std::vector<int>& numbers = {},
                                    double* worst = nullptr) {
  if (worst) *worst = ours.size() == theirs.size() ? 0.0 : 1.0;
  std::string said;
  if (ours.size() != theirs.size())
    said += std::to_string(ours.size()) + " pages against " + std::to_string(theirs.size()) + "\n";
  for (std::size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
    const std::string page = "page " + std::to_string(i < numbers.size() ? numbers[i] : static_cast<int>(i) + 1) + ": ";
    const RASTER_IMAGE &a = ours[i], &b = theirs[i];
    if (std::abs(a.width - b.width) > 1 || std::abs(a.height - b.height) > 1) {
      said += page + std::to_string(a.width) + "x" + std::to_string(a.height) + " against " + std::to_string(b.width) + "x" +
              std::to_string(b.height) + "\n";
      if (worst) *worst = 1.0;
      continue;
    }
    const auto [pa, pb] = common_part(a, b);
    const q5::testing::RASTER_DIFF d = q5::testing::compare_rasters(pa, pb, tolerance.threshold);
    if (worst) *worst = std::max(*worst, d.differing_share());
    if (d.differing_share() > tolerance.share ||
        static_cast<double>(d.far_from_edges) > tolerance.far_from_edges * static_cast<double>(d.pixels))
      said += page + d.text() + "\n";
  }
  return said;
}

// The work file q5 makes of an input in a folder of its own.
struct WORK_FILE {
  std::shared_ptr<FOLDER> folder = std::make_shared<FOLDER>();
  RUN run;
  fs::path file;  // the work file, whether made or not
  bool made() const { return run.status == 0 && !run.timed_out && fs::exists(file); }
};

// Runs q5 with `words` (and "/opdf" unless they hold it) on a copy of
// `input` named doc.in: the work file is doc.pdf beside it.
inline WORK_FILE convert_to_work_file(const fs::path& input, std::vector<std::string> words = {"/pdf"}) {
  WORK_FILE w;
  fs::copy_file(input, w.folder->path / "doc.in");
  if (std::find(words.begin(), words.end(), "/opdf") == words.end()) words.push_back("/opdf");
  w.run = run_q5(w.folder->path, words, "doc.in");
  w.file = w.folder->path / "doc.pdf";
  return w;
}

inline WORK_FILE convert_to_work_file(const PDFDOC& doc, const std::vector<std::string>& words = {"/pdf"}) {
  FOLDER source;
  write_text(source.path / "doc.pdf", doc.text());
  return convert_to_work_file(source.path / "doc.pdf", words);
}

// How a work file is compared with its input's pages.
struct COMPARE {
  TOLERANCE tolerance = kTextTolerance;
  std::vector<int> pages = {};          // the input's pages that `theirs` holds; all when empty
  bool hide_annotations = true;
  std::vector<RASTER_IMAGE>* rendered = nullptr;  // receives the work file's pages
  double* worst = nullptr;                        // receives the largest share of differing pixels
};

// What is wrong with a work file against the input's pages `theirs`: q5
// failed, the file is missing, qpdf --check complains, or pages render
// otherwise. Empty when it is sound and alike.
inline std::string work_file_differences(const WORK_FILE& w, const std::vector<RASTER_IMAGE>& theirs, const COMPARE& how = {}) {
  if (w.run.timed_out) return time_limit_text() + "\n";
  if (!w.made()) return "no work file (status " + std::to_string(w.run.status) + "):\n" + w.run.out + w.run.err;
  if (std::string qpdf = qpdf_check(w.file); !qpdf.empty()) return "qpdf --check: " + qpdf;
  std::vector<RASTER_IMAGE> ours;
  std::string error;
  if (how.pages.empty()) {
    ours = pdftoppm_file(w.file, &error, {.hide_annotations = how.hide_annotations});
  } else {
    for (int n : how.pages) {
      std::vector<RASTER_IMAGE> page = pdftoppm_file(w.file, &error, {.first = n, .last = n, .hide_annotations = how.hide_annotations});
      if (page.size() != 1) return "the work file's page " + std::to_string(n) + ": " + error;
      ours.push_back(std::move(page[0]));
    }
  }
  if (ours.empty()) return error;
  if (how.rendered) *how.rendered = ours;
  return page_differences(ours, theirs, how.tolerance, how.pages, how.worst);
}

// The work file "/pdf /opdf" (and `extra`) makes of `doc` is sound, made
// without an interpret error, and its pages render like `theirs` (not
// compared when empty).
inline WORK_FILE expect_work_file_like(const PDFDOC& doc, const std::vector<RASTER_IMAGE>& theirs, const std::string& what,
                                       const TOLERANCE& tolerance, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> words{"/pdf", "/opdf"};
  words.insert(words.end(), extra.begin(), extra.end());
  WORK_FILE w = convert_to_work_file(doc, words);
  EXPECT_FALSE(contains(w.run.out + w.run.err, "interpret error")) << what << ": " << w.run.out << w.run.err;
  if (theirs.empty()) {
    EXPECT_TRUE(w.made()) << what << ": " << w.run.out << w.run.err;
    if (w.made()) {
      EXPECT_EQ(qpdf_check(w.file), "") << what;
    }
  } else {
    EXPECT_EQ(work_file_differences(w, theirs, {.tolerance = tolerance}), "") << what;
  }
  return w;
}

// ---- The corpus ----

inline fs::path corpus_folder() {
  fs::path corpus;
  if (const char* env = std::getenv("TESSEL_CORPUS")) corpus = fs::path(env) / "pdf";
  if (corpus.empty() || !fs::exists(corpus)) {
    const char* src = std::getenv("TESSEL_SOURCE_DIR");
    corpus = fs::path(src ? src : Q5_PDF_SOURCE_DIR) / ".." / "shared" / "corpus" / "pdf";
  }
  return fs::exists(corpus) ? corpus : fs::path();
}

// The corpus's PDF files in name order.
inline std::vector<fs::path> corpus_pdf_files(const fs::path& corpus) {
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(corpus))
    if (entry.path().extension() == ".pdf") inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

inline std::size_t line_count(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace q5::pdfrun
