/*
 * Renders PostScript test programs with Ghostscript, with a q5 program or, for PDF, with pdftoppm,
 * reads the pages back as raster images, and compares two rasters pixel by pixel. Each render
 * works in its own temporary folder, removed with everything in it when the call returns, so pages
 * are read before it goes. A source is first prefixed with a prologue that makes random numbers,
 * timing and a few Ghostscript-only names alike on every interpreter. It also gets a trailing
 * showpage when it has none outside comments. Each external program runs through run, which sends
 * its output to a log and quotes that log in the error on failure. compare_rasters counts the
 * pixels over a tolerance and, among them, those away from any edge.
 */
#include "q5/devices/testing/GhostscriptCompare.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/ChildProcess.h"
#include "platform/TempFolder.h"

namespace q5::testing {

namespace fs = std::filesystem;

const std::string& comparison_prologue() {
  // The prologue pins what would otherwise differ between interpreters or runs: fixed black
  // generation and undercolour removal where the operator exists, a seeded rand and srand that
  // give the same sequence every run, and usertime held at 0.
  static const std::string text =
      "%!PS\n"
      "/setblackgeneration where { pop {} setblackgeneration {pop 0} setundercolorremoval } if\n"
      "/q5cmp_seed 1 def\n"
      "/srand { abs 65537 mod /q5cmp_seed exch def } bind def\n"
      "/rand { q5cmp_seed 75 mul 74 add 65537 mod dup /q5cmp_seed exch def } bind def\n"
      "/usertime { 0 } bind def\n"
      // Ghostscript's own min and max, which some test files use.
      "/min where { pop } { /min { 2 copy gt { exch } if pop } bind def } ifelse\n"
      "/max where { pop } { /max { 2 copy lt { exch } if pop } bind def } ifelse\n"
      "/.min where { pop } { /.min /min load def } ifelse\n"
      "/.max where { pop } { /.max /max load def } ifelse\n"
      // Ghostscript's flag of a quiet run (it runs with -q).
      "/QUIET where { pop } { /QUIET true def } ifelse\n";
  return text;
}

namespace {

// The program text without its comments ("% showpage" closing an EPS is
// not a showpage); strings are kept whole, "%" inside them included.
std::string without_comments(const std::string& source) {
  std::string out;
  out.reserve(source.size());
  // depth counts the open parentheses, so a nested balanced pair does not end the string early. In
  // "(a (b) % c)" depth is 2 inside "(b)" and back to 1 when "%" is read, so the "%" is kept.
  int depth = 0;  // of parentheses inside a string
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (depth > 0) {
      out += c;
      // A backslash takes the next byte with it, so an escaped parenthesis neither opens nor
      // closes the string.
      if (c == '\\' && i + 1 < source.size()) {
        out += source[++i];
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        --depth;
      }
    } else if (c == '%') {
      while (i + 1 < source.size() && source[i + 1] != '\n' && source[i + 1] != '\r') ++i;
    } else {
      out += c;
      if (c == '(') depth = 1;
    }
  }
  return out;
}

}  // namespace

std::string comparison_program(const std::string& source) {
  // showpage matches only as a whole name: not inside a longer name such as myshowpage, and not as
  // the literal /showpage.
  static const std::regex showpage("(^|[^A-Za-z0-9_/.])showpage([^A-Za-z0-9_.]|$)");
  std::string program = comparison_prologue() + source + "\n";
  // The search runs on the program without its comments, so a showpage that appears only in a
  // comment still gets one appended.
  if (!std::regex_search(without_comments(source), showpage)) program += "showpage\n";
  return program;
}

fs::path find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  // Without PATH the search falls back to /usr/bin and /bin; an empty entry in PATH is skipped.
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    fs::path candidate = fs::path(dir) / name;
    // A candidate counts only when it is executable for this process, and the first such one along
    // PATH is returned as an absolute path.
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return fs::absolute(candidate);
  }
  return {};
}

namespace {

// A private folder removed with everything in it.
struct WORK_FOLDER {
  fs::path path;
  WORK_FOLDER() {
    std::string pattern = (platform::PrivateTempFolder() / "render-XXXXXX").string();
    // mkdtemp replaces the Xs and creates the folder. On failure path stays empty, which every
    // caller checks and the destructor skips.
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~WORK_FOLDER() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

std::string number(int v) { return std::to_string(v); }

// Runs the program with its output and messages into `log`.
bool run(const fs::path& program, const std::vector<std::string>& args, const fs::path& log, std::string* error) {
  // The log is created or truncated for each run, and one descriptor serves as both the child's
  // standard output and standard error, so both land in one file.
  int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = "cannot write " + log.string();
    return false;
  }
  platform::ProcessEnd end;
  // A child that cannot be started throws; its message becomes the error, and the descriptor is
  // closed on this path and on the normal one.
  try {
    platform::ChildProcess child({program, args, {{fd, 1}, {fd, 2}}});
    end = child.Wait();
  } catch (const std::exception& e) {
    close(fd);
    if (error) *error = program.string() + ": " + e.what();
    return false;
  }
  close(fd);
  // On an unsuccessful end, the error holds the program name, how it ended, and the first 2000
  // characters of the log.
  if (!end.Succeeded()) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (error) *error = program.filename().string() + " " + end.Describe() + ": " + text.substr(0, 2000);
    return false;
  }
  return true;
}

std::vector<RASTER_IMAGE> read_pages(const fs::path& base, RASTER_MODE mode, std::string* error) {
  std::vector<RASTER_IMAGE> pages;
  // Pages are read from number 1 until the first missing number, so a gap ends the list; one
  // unreadable page empties the whole result.
  for (int n = 1;; ++n) {
    fs::path file = base;
    file += "-" + number(n) + raster_extension(mode);
    if (!fs::exists(file)) break;
    auto page = read_raster(file, error);
    if (!page) return {};
    pages.push_back(std::move(*page));
  }
  // The "no page written" message is set only when read_raster has left no message of its own.
  if (pages.empty() && error && error->empty()) *error = "no page written";
  return pages;
}

bool write_program(const fs::path& file, const std::string& source) {
  std::ofstream out(file, std::ios::binary);
  out << comparison_program(source);
  // The result of the flush tells whether the whole program, prologue included, reached the file.
  return static_cast<bool>(out.flush());
}

}  // namespace

namespace {

// Ghostscript's pages of the inputs, run one after another, written into
// the work folder.
std::vector<RASTER_IMAGE> ghostscript_pages(const std::vector<fs::path>& inputs, const fs::path& work,
                                            const RENDER_SETUP& setup, std::string* error) {
  // The output device follows the mode: raw PGM for grey, raw PPM for rgb, and 32-bit CMYK PAM
  // otherwise.
  const char* device = setup.mode == RASTER_MODE::gray ? "pgmraw" : setup.mode == RASTER_MODE::rgb ? "ppmraw" : "pamcmyk32";
  const fs::path base = work / "gs";
  // Fixed media of the given size and alpha bits of 1 give unsmoothed pages of a known size. The
  // %d in the output name numbers pages from 1, as read_pages expects.
  std::vector<std::string> args = {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", std::string("-sDEVICE=") + device,
                                   "-r" + number(setup.dpi), "-dDEVICEWIDTHPOINTS=" + number(setup.width_points),
                                   "-dDEVICEHEIGHTPOINTS=" + number(setup.height_points), "-dFIXEDMEDIA",
                                   "-dGraphicsAlphaBits=1", "-dTextAlphaBits=1",
                                   "-sOutputFile=" + base.string() + "-%d" + raster_extension(setup.mode)};
  if (!setup.colour_managed) args.emplace_back("-dUseFastColor");
  // All inputs go into one run, so their pages come out numbered one after another in input order.
  for (const fs::path& input : inputs) args.push_back(fs::absolute(input).string());
  if (!run(ghostscript_program(), args, work / "gs.log", error)) return {};
  return read_pages(base, setup.mode, error);
}

}  // namespace

std::vector<RASTER_IMAGE> render_with_ghostscript(const std::string& source, const RENDER_SETUP& setup,
                                                  std::string* error) {
  WORK_FOLDER work;
  // The source is written with its prologue and any appended showpage, then rendered like any
  // other file.
  if (work.path.empty() || !write_program(work.path / "in.ps", source)) {
    if (error) *error = "cannot prepare a work folder";
    return {};
  }
  return render_file_with_ghostscript(work.path / "in.ps", setup, error);
}

std::vector<RASTER_IMAGE> render_file_with_ghostscript(const fs::path& file, const RENDER_SETUP& setup,
                                                       std::string* error) {
  return render_files_with_ghostscript({file}, setup, error);
}

std::vector<RASTER_IMAGE> render_files_with_ghostscript(const std::vector<fs::path>& files, const RENDER_SETUP& setup,
                                                        std::string* error) {
  // An empty program path stands for Ghostscript not being found.
  if (ghostscript_program().empty()) {
    if (error) *error = "Ghostscript is missing: install the Debian package ghostscript";
    return {};
  }
  WORK_FOLDER work;
  if (work.path.empty()) {
    if (error) *error = "cannot prepare a work folder";
    return {};
  }
  return ghostscript_pages(files, work.path, setup, error);
}

std::optional<RASTER_IMAGE> render_plate_with_ghostscript(const fs::path& file, const RENDER_SETUP& setup,
                                                          const std::string& colorant, std::string* error) {
  if (ghostscript_program().empty()) {
    if (error) *error = "Ghostscript is missing: install the Debian package ghostscript";
    return std::nullopt;
  }
  WORK_FOLDER work;
  if (work.path.empty()) {
    if (error) *error = "cannot prepare a work folder";
    return std::nullopt;
  }
  // One strip, uncompressed: the plates read as the previews do.
  const std::vector<std::string> args = {
      "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffsep", "-r" + number(setup.dpi),
      "-dDEVICEWIDTHPOINTS=" + number(setup.width_points), "-dDEVICEHEIGHTPOINTS=" + number(setup.height_points),
      "-dFIXEDMEDIA", "-dGraphicsAlphaBits=1", "-dTextAlphaBits=1", "-dMaxStripSize=0", "-sCompression=none",
      "-dLastPage=1", "-sOutputFile=" + (work.path / "gs.tif").string(), fs::absolute(file).string()};
  if (!run(ghostscript_program(), args, work.path / "gs.log", error)) return std::nullopt;
  // tiffsep names each plate after the colorant in parentheses beside the composite file; for
  // example, colorant Cyan is read from gs(Cyan).tif. Only that plate of the first page is read.
  const fs::path plate = work.path / ("gs(" + colorant + ").tif");
  if (!fs::exists(plate)) {
    if (error) *error = "Ghostscript wrote no plate " + colorant;
    return std::nullopt;
  }
  return read_preview_tiff(plate, error);
}

std::vector<RASTER_IMAGE> render_with_q5(const fs::path& q5_raster, const std::string& source,
                                         const RENDER_SETUP& setup, std::string* error) {
  WORK_FOLDER work;
  if (work.path.empty() || !write_program(work.path / "in.ps", source)) {
    if (error) *error = "cannot prepare a work folder";
    return {};
  }
  const fs::path base = work.path / "q5";
  // The page size goes as a dot followed by the points, for example 612 becomes /x=.612. The pages
  // are written under base and read back as base-1, base-2 and so on.
  std::vector<std::string> args = {"-o", base.string(), "/r=" + number(setup.dpi),
                                   "/x=." + number(setup.width_points), "/y=." + number(setup.height_points),
                                   "/nosetpage"};
  if (setup.mode == RASTER_MODE::rgb) args.push_back("/rgb");
  if (setup.mode == RASTER_MODE::cmyk) args.push_back("/colorseparation");
  // A glyph-cache setup adds -cache, so the same source can be compared with and without the
  // cache.
  if (setup.glyph_cache) args.push_back("-cache");
  args.push_back((work.path / "in.ps").string());
  if (!run(q5_raster, args, work.path / "q5.log", error)) return {};
  return read_pages(base, setup.mode, error);
}

std::optional<RASTER_IMAGE> read_preview_tiff(const fs::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only little-endian files are read. A read past the end yields 0 instead of failing, so a short
  // file fails the later checks rather than reading out of bounds.
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    return at + 2 <= bytes.size() ? static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8
                                  : 0;
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t { return u16(at) | u16(at + 2) << 16; };
  auto fail = [&](const std::string& why) -> std::optional<RASTER_IMAGE> {
    if (error) *error = file.string() + ": " + why;
    return std::nullopt;
  };
  if (bytes.size() < 8 || bytes.compare(0, 4, std::string("II*\0", 4)) != 0) return fail("not a little-endian TIFF");
  // The first directory's offset is at byte 4. Its entries are 12 bytes each after a 2-byte count,
  // with the tag at 0, the type at 2 and the value at 8.
  const std::size_t ifd = u32(4);
  const std::uint32_t entries = u16(ifd);
  std::uint32_t width = 0, height = 0, samples = 1, offset = 0, count = 0, compression = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    const std::uint32_t tag = u16(e), type = u16(e + 2);
    // A type 3 entry holds a 16-bit value in the first two bytes of its value field; every other
    // type is read as 32-bit.
    const std::uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
    if (tag == 256) width = value;
    if (tag == 257) height = value;
    if (tag == 259) compression = value;
    if (tag == 273) offset = value;
    if (tag == 277) samples = value;
    if (tag == 279) count = value;
  }
  // Only one uncompressed strip of one or four samples is taken. Its byte count must equal width ×
  // height × samples (for example, 100 × 50 CMYK needs 20000 bytes) and must lie inside the file.
  if (compression != 1 || (samples != 1 && samples != 4)) return fail("not uncompressed gray or CMYK");
  if (count != static_cast<std::uint64_t>(width) * height * samples || offset + static_cast<std::uint64_t>(count) > bytes.size()) {
    return fail("strip size does not match the image");
  }
  RASTER_IMAGE image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.mode = samples == 4 ? RASTER_MODE::cmyk : RASTER_MODE::gray;
  image.pixels.assign(bytes.begin() + offset, bytes.begin() + offset + count);
  return image;
}

std::vector<RASTER_IMAGE> render_previews_with_q5(const fs::path& q5, const std::string& source,
                                                  const RENDER_SETUP& setup, std::string* error) {
  WORK_FOLDER work;
  if (work.path.empty() || !write_program(work.path / "in.ps", source)) {
    if (error) *error = "cannot prepare a work folder";
    return {};
  }
  std::vector<std::string> args = {"/pv", "/pvr=" + number(setup.dpi), "/x=." + number(setup.width_points),
                                   "/y=." + number(setup.height_points), "/nosetpage"};
  // An rgb request is refused before anything runs, since the previews are only grey or CMYK.
  if (setup.mode == RASTER_MODE::rgb) {
    if (error) *error = "previews are gray or CMYK";
    return {};
  }
  if (setup.mode == RASTER_MODE::cmyk) {
    args.push_back("/colorseparation");
    args.push_back("/pvcmyk");
  }
  args.push_back((work.path / "in.ps").string());
  if (!run(q5, args, work.path / "q5.log", error)) return {};
  std::vector<RASTER_IMAGE> pages;
  // Previews are found as in.<n>.tif beside the input, from 1 until the first missing number.
  for (int n = 1;; ++n) {
    const fs::path file = work.path / ("in." + number(n) + ".tif");
    if (!fs::exists(file)) break;
    std::optional<RASTER_IMAGE> page = read_preview_tiff(file, error);
    if (!page) return {};
    // A grey preview asked for in CMYK becomes black-only CMYK with black the inverse of grey:
    // grey 255 gives (0,0,0,0) and grey 0 gives (0,0,0,255).
    if (setup.mode == RASTER_MODE::cmyk && page->mode == RASTER_MODE::gray) {
      RASTER_IMAGE cmyk;
      cmyk.width = page->width, cmyk.height = page->height, cmyk.mode = RASTER_MODE::cmyk;
      for (std::uint8_t v : page->pixels) cmyk.pixels.insert(cmyk.pixels.end(), {0, 0, 0, static_cast<std::uint8_t>(255 - v)});
      page = std::move(cmyk);
    }
    pages.push_back(std::move(*page));
  }
  if (pages.empty() && error && error->empty()) *error = "no preview file written";
  return pages;
}

std::vector<RASTER_IMAGE> render_pdf_with_pdftoppm(const fs::path& pdf, const RENDER_SETUP& setup,
                                                   std::string* error) {
  const fs::path pdftoppm = find_program("pdftoppm");
  if (pdftoppm.empty()) {
    if (error) *error = "pdftoppm is missing: install the Debian package poppler-utils";
    return {};
  }
  if (setup.mode == RASTER_MODE::cmyk) {
    if (error) *error = "pdftoppm writes no CMYK rasters";
    return {};
  }
  WORK_FOLDER work;
  if (work.path.empty()) {
    if (error) *error = "cannot prepare a work folder";
    return {};
  }
  // Anti-aliasing is off for text and vectors alike, in line with the alpha bits of 1 passed to
  // Ghostscript.
  std::vector<std::string> args = {"-r", number(setup.dpi), "-aa", "no", "-aaVector", "no"};
  if (setup.mode == RASTER_MODE::gray) args.push_back("-gray");
  args.push_back(fs::absolute(pdf).string());
  args.push_back((work.path / "page").string());
  if (!run(pdftoppm, args, work.path / "pdftoppm.log", error)) return {};
  // pdftoppm pads the page numbers to the width of the last one: the
  // files in name order are the pages in order.
  std::vector<fs::path> files;
  // Pages are picked from the work folder by the mode's raster extension.
  for (const auto& entry : fs::directory_iterator(work.path))
    if (entry.path().extension() == raster_extension(setup.mode)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<RASTER_IMAGE> pages;
  for (const fs::path& f : files) {
    auto page = read_raster(f, error);
    if (!page) return {};
    pages.push_back(std::move(*page));
  }
  if (pages.empty() && error) *error = "pdftoppm wrote no page";
  return pages;
}

namespace {

// Pixels that differ from one of their eight neighbours.
std::vector<std::uint8_t> edge_map(const RASTER_IMAGE& im) {
  // A pixel is an edge when any of its samples differs from a neighbour's. Border pixels compare
  // only with the neighbours that exist.
  const int w = im.width, h = im.height, n = im.samples();
  std::vector<std::uint8_t> edge(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = im.at(x, y);
      bool differs = false;
      for (int dy = -1; dy <= 1 && !differs; ++dy)
        for (int dx = -1; dx <= 1 && !differs; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          differs = !std::equal(p, p + n, im.at(nx, ny));
        }
      edge[static_cast<std::size_t>(y) * w + x] = differs;
    }
  return edge;
}

}  // namespace

RASTER_DIFF compare_rasters(const RASTER_IMAGE& a, const RASTER_IMAGE& b, int tolerance) {
  RASTER_DIFF d;
  d.tolerance = tolerance;
  // Images of a different size or mode give a result with same_size false and every count left at
  // zero.
  d.same_size = a.width == b.width && a.height == b.height && a.mode == b.mode;
  if (!d.same_size) return d;
  const int w = a.width, h = a.height, n = a.samples();
  d.pixels = static_cast<std::int64_t>(w) * h;
  const std::vector<std::uint8_t> ea = edge_map(a), eb = edge_map(b);
  // A pixel is near an edge when it or one of its eight neighbours is an edge in either image, so
  // a pixel beside an edge of only one image still counts as near.
  auto near_edge = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const std::size_t i = static_cast<std::size_t>(ny) * w + nx;
        if (ea[i] || eb[i]) return true;
      }
    return false;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t *p = a.at(x, y), *q = b.at(x, y);
      int largest = 0;
      // A pixel's difference is its largest sample difference; for example, (10,0,0,0) against
      // (14,3,0,0) differs by 4, within a tolerance of 4.
      for (int i = 0; i < n; ++i) largest = std::max(largest, std::abs(int(p[i]) - int(q[i])));
      d.largest = std::max(d.largest, largest);
      if (largest <= tolerance) continue;
      ++d.differing;
      if (!near_edge(x, y)) ++d.far_from_edges;
    }
  return d;
}

std::string RASTER_DIFF::text() const {
  if (!same_size) return "the images differ in size or kind";
  std::ostringstream s;
  s << differing << " of " << pixels << " pixels differ by more than " << tolerance << " (" << differing_share() * 100 << "%), largest difference "
    << largest << ", " << far_from_edges << " more than a pixel from an edge";
  return s.str();
}

fs::path corpus_ps_folder() {
  std::vector<fs::path> candidates;
  // The corpus folder is looked for under TESSEL_CORPUS, then beside the source folder, then
  // beside the working folder. The first that exists is returned resolved, or an empty path when
  // none does.
  if (const char* env = std::getenv("TESSEL_CORPUS")) candidates.push_back(fs::path(env) / "ps");
  if (const char* src = std::getenv("TESSEL_SOURCE_DIR")) candidates.push_back(fs::path(src) / ".." / "shared" / "corpus" / "ps");
  candidates.push_back(fs::current_path() / ".." / "shared" / "corpus" / "ps");
  for (const fs::path& c : candidates)
    if (fs::is_directory(c)) return fs::canonical(c);
  return {};
}

}  // namespace q5::testing
