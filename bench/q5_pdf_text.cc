// PDF text: a page of 10,000 and one of 100,000 characters in the standard
// fonts (not embedded), run with "q5 /pdf /pv" against Ghostscript
// rendering the same file to pgmraw at 72 dpi, and with "q5 /pdf /opdf"
// against Ghostscript's pdfwrite, each as a process of its own; prints the
// ratios. The time per character should stay flat as the text grows tenfold.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "q5/pdf/tests/PdfFromObjects.h"
#include "bench/ProcessBench.h"
#include "bench/RatioReporter.h"

namespace {

namespace fs = std::filesystem;

// Computed on the first call and then kept, so the documents, the per-run copies and Ghostscript's
// output all share one folder for the whole process.
fs::path work_folder() {
  static const fs::path dir = bench::work_folder("pdf-text-bench");
  return dir;
}

// Resource /F<i> is the font at index i here. document() gives the first twelve WinAnsiEncoding,
// while Symbol and ZapfDingbats (indices 12 and 13) get no /Encoding entry.
constexpr const char* kFonts[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
                                  "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", "Courier",
                                  "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Symbol", "ZapfDingbats"};
constexpr int kFontCount = sizeof kFonts / sizeof kFonts[0];

// Lines of 100 characters at 6 points, each in the next font; past the
// foot of the page the lines start again at the top, over the others.
std::string page_content(int characters) {
  std::string c = "BT 7 TL\n";
  const std::string sample = "The quick brown fox jumps over the lazy dog, (0123456789) and again: ";
  char buf[96];
  for (int line = 0; line * 100 < characters; ++line) {
    // Every 110 lines the text matrix returns to (20, 800). 110 lines of 7 points reach down to y
    // = 30, still on the 842-point page. 100,000 characters therefore stack ten layers of text.
    if (line % 110 == 0) c += "1 0 0 1 20 800 Tm\n";
    // Fonts cycle through all fourteen by line number, and character spacing cycles through 0, 1
    // and 2, so the measured cost is not that of one font or one spacing.
    std::snprintf(buf, sizeof buf, "/F%d 6 Tf %d Tc ", line % kFontCount, line % 3);
    c += buf;
    std::string text;
    while (text.size() < 100) text += sample;
    // The sample is appended until it covers 100 characters and then cut, so every line carries
    // the same 100 characters.
    text.resize(100);
    std::string escaped;
    for (char ch : text) {
      if (ch == '(' || ch == ')' || ch == '\\') escaped += '\\';
      escaped += ch;
    }
    // Odd lines split the escaped text at byte 50, which falls inside the digits ("\(012" |
    // "3456789\)"), so neither half ends on a lone backslash. The -120 between the halves moves
    // the second half right by 0.72 points at 6 points.
    c += line % 2 ? "[(" + escaped.substr(0, 50) + ") -120 (" + escaped.substr(50) + ")] TJ T*\n"
                  : "(" + escaped + ") Tj T*\n";
  }
  return c + "ET\n";
}

// An existing file of the same name is reused as it stands, so each size is generated once per
// work folder.
fs::path document(int characters) {
  const fs::path file = work_folder() / ("text-" + std::to_string(characters) + ".pdf");
  if (fs::exists(file)) return file;
  std::string fonts;
  // The references count objects from 1 in vector order. The page (3) and the content (4) stay
  // empty until the font list and the text are known, and font i becomes object 5 + i.
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "", ""};
  for (int i = 0; i < kFontCount; ++i) {
    fonts += "/F" + std::to_string(i) + " " + std::to_string(objs.size() + 1) + " 0 R ";
    objs.push_back(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + kFonts[i] +
                   (i < 12 ? " /Encoding /WinAnsiEncoding" : "") + " >>");
  }
  objs[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << " + fonts +
            ">> >> /Contents 4 0 R >>";
  const std::string data = page_content(characters);
  // /Length is the byte count of the content alone, without the newlines around it.
  objs[3] = "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  std::ofstream(file, std::ios::binary) << q5::testing::pdf_from_objects(objs);
  return file;
}

void run_timed(benchmark::State& state, const std::string& command) {
  bench::run_timed(state, command);
  // The size in characters is recorded beside the time, so the time per character can be read from
  // the output.
  state.counters["characters"] = static_cast<double>(state.range(0));
}

// q5 writes its preview or work file beside the input: each run has its
// own copy of the document.
std::string copy_for(const char* tool, benchmark::State& state) {
  const fs::path from = document(static_cast<int>(state.range(0)));
  // The name joins the tool and the size, as in "opdf-100000.in". Separate names keep the preview
  // run and the work-file run from sharing one input.
  const fs::path to = work_folder() / (std::string(tool) + "-" + std::to_string(state.range(0)) + ".in");
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  return to.string();
}

void BM_Q5PdfTextPreview(benchmark::State& state) {
  const std::string file = copy_for("pv", state);
  run_timed(state, "cd '" + work_folder().string() + "' && " + Q5_BINARY + " /pdf /pv /pvr=72 '" + file +
                       "' </dev/null >/dev/null 2>&1");
}

void BM_GhostscriptPdfTextPgm(benchmark::State& state) {
  const fs::path file = document(static_cast<int>(state.range(0)));
  // Both alpha-bit settings are 1, so Ghostscript draws without antialiasing for graphics and
  // text. Each page goes to its own gs-<n>.pgm.
  run_timed(state, "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r72 -dGraphicsAlphaBits=1 -dTextAlphaBits=1 "
                   "-sOutputFile='" + (work_folder() / "gs-%d.pgm").string() + "' '" + file.string() +
                       "' >/dev/null 2>&1");
}

void BM_Q5PdfTextWorkFile(benchmark::State& state) {
  const std::string file = copy_for("opdf", state);
  run_timed(state, "cd '" + work_folder().string() + "' && " + Q5_BINARY + " /pdf /opdf '" + file +
                       "' </dev/null >/dev/null 2>&1");
}

void BM_GhostscriptPdfTextPdfwrite(benchmark::State& state) {
  const fs::path file = document(static_cast<int>(state.range(0)));
  run_timed(state, "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" +
                       (work_folder() / "gs-out.pdf").string() + "' '" + file.string() + "' >/dev/null 2>&1");
}

}  // namespace

BENCHMARK(BM_Q5PdfTextPreview)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GhostscriptPdfTextPgm)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Q5PdfTextWorkFile)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GhostscriptPdfTextPdfwrite)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These keys follow the run names the library builds from the argument, Iterations(1) and
  // UseManualTime().
  reporter.print_real_ratios("%-40s q5 /pdf /pv over gs pgmraw", "BM_Q5PdfTextPreview", "BM_GhostscriptPdfTextPgm",
                             {"10000/iterations:1/manual_time", "100000/iterations:1/manual_time"});
  reporter.print_real_ratios("%-40s q5 /pdf /opdf over gs pdfwrite", "BM_Q5PdfTextWorkFile",
                             "BM_GhostscriptPdfTextPdfwrite",
                             {"10000/iterations:1/manual_time", "100000/iterations:1/manual_time"});
  return 0;
}
