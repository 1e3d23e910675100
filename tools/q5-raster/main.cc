// q5-raster: q5 with the raster test device current. Runs q5's command line
// as it stands and writes each page shown as <base>-<n>.pgm, .ppm ("/rgb")
// or .pam (CMYK, "/colorseparation") at the "/r=" resolution.
//
//   q5-raster [-o <base>] [-cache] <q5 switches and input files>
//
// <base> defaults to "page" in the current folder. With -cache the device
// keeps glyphs in the glyph cache and paints them from there, and prints
// "glyph cache: <n> captures, <m> glyphs shown from it" on standard error
// at the end (a captured glyph is shown from the cache too). The
// status is q5's, or 1 when a page could not be written.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "q5/devices/testing/CachingRasterDevice.h"
#include "q5/devices/testing/RasterDevice.h"
#include "q5/devices/testing/RasterImage.h"

// q5's own main, compiled under this name into this program.
int q5_program_main(int argc, char** argv);

int main(int argc, char** argv) {
  std::string base = "page";
  bool cache = false;
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      base = argv[++i];
    } else if (std::strcmp(argv[i], "-cache") == 0) {
      cache = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  args.push_back(nullptr);
  bool failed = false;
  static q5::testing::CachingRasterDevice caching;
  q5::testing::RasterDevice& device = cache ? caching : q5::testing::raster_device();
  q5::testing::register_raster_device(&device);
  device.set_page_handler([&](const q5::testing::RASTER_IMAGE& page, int number) {
    std::string file = base + "-" + std::to_string(number) + q5::testing::raster_extension(page.mode);
    std::string error;
    if (!q5::testing::write_raster(page, file, &error)) {
      std::fprintf(stderr, "q5-raster: %s\n", error.c_str());
      failed = true;
    }
  });
  int status = q5_program_main(static_cast<int>(args.size()) - 1, args.data());
  if (cache) {
    std::fprintf(stderr, "glyph cache: %d captures, %d glyphs shown from it\n", caching.captures, caching.replays);
  }
  return status != 0 ? status : failed ? 1 : 0;
}
