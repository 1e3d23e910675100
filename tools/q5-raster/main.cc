// q5-raster: q5 with the raster test device current. Runs q5's command line
// as it stands and writes each page shown as <base>-<n>.pgm, .ppm ("/rgb")
// or .pam (CMYK, "/colorseparation") at the "/r=" resolution.
//
//   q5-raster [-o <base>] <q5 switches and input files>
//
// <base> defaults to "page" in the current folder. The status is q5's, or 1
// when a page could not be written.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "q5/devices/testing/RasterDevice.h"
#include "q5/devices/testing/RasterImage.h"

// q5's own main, compiled under this name into this program.
int q5_program_main(int argc, char** argv);

int main(int argc, char** argv) {
  std::string base = "page";
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      base = argv[++i];
    } else {
      args.push_back(argv[i]);
    }
  }
  args.push_back(nullptr);
  bool failed = false;
  q5::testing::register_raster_device();
  q5::testing::raster_device().set_page_handler([&](const q5::testing::RASTER_IMAGE& page, int number) {
    std::string file = base + "-" + std::to_string(number) + q5::testing::raster_extension(page.mode);
    std::string error;
    if (!q5::testing::write_raster(page, file, &error)) {
      std::fprintf(stderr, "q5-raster: %s\n", error.c_str());
      failed = true;
    }
  });
  int status = q5_program_main(static_cast<int>(args.size()) - 1, args.data());
  return status != 0 ? status : failed ? 1 : 0;
}
