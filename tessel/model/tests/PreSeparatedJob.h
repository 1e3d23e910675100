// A PostScript job separated by the program that made it: every printed
// page is written once per plate, each plate a page of its own in black
// with the structuring comment "%%PlateColor: <plate>", and crop marks
// around an A4 trim box so that the trim finder finds the same box on
// every plate. Each plate of each page draws its own bars, so that a plate
// shown in the place of another differs from it.
#pragma once

#include <string>
#include <vector>

namespace tessel::test_support {

// llx lly urx ury cropmarks -> : black crop marks 10 to 30 points off each
// corner of the box.
inline const std::string kCropMarks =
    "/cropmarks { 4 dict begin /ury exch def /urx exch def /lly exch def /llx exch def\n"
    "  0 setgray 0.5 setlinewidth\n"
    "  llx 10 sub lly moveto llx 30 sub lly lineto stroke llx lly 10 sub moveto llx lly 30 sub lineto stroke\n"
    "  urx 10 add lly moveto urx 30 add lly lineto stroke urx lly 10 sub moveto urx lly 30 sub lineto stroke\n"
    "  llx 10 sub ury moveto llx 30 sub ury lineto stroke llx ury 10 add moveto llx ury 30 add lineto stroke\n"
    "  urx 10 add ury moveto urx 30 add ury lineto stroke urx ury 10 add moveto urx ury 30 add lineto stroke\n"
    "  end } def\n";

struct PreSeparatedJob {
  // A 250 x 330 mm page, its A4 trim box 20 mm from the left and 16.5 mm
  // from the bottom edge (points, y upward).
  static constexpr double kPageWidth = 708.6614, kPageHeight = 935.4331;
  static constexpr double kTrimX0 = 56.6929, kTrimY0 = 46.7717, kTrimX1 = 651.9685, kTrimY1 = 888.6614;

  std::vector<std::string> plates{"Cyan", "Magenta", "Yellow", "Black", "Gold"};
  int pages = 2;

  // The plate of PostScript page n (from 1): plates of one printed page
  // follow each other.
  const std::string& PlateOf(int n) const { return plates[static_cast<std::size_t>(n - 1) % plates.size()]; }

  std::string Source() const {
    std::string ps =
        "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(pages * static_cast<int>(plates.size())) +
        "\n%%EndComments\n%%BeginProlog\n" +
        kCropMarks + "%%EndProlog\n%%BeginSetup\n<< /PageSize [708.6614 935.4331] >> setpagedevice\n%%EndSetup\n";
    int n = 0;
    for (int page = 1; page <= pages; ++page) {
      for (std::size_t k = 0; k < plates.size(); ++k) {
        ++n;
        const int x = 100 + 80 * static_cast<int>(k), y = 150 + 250 * (page - 1), h = 150 + 60 * static_cast<int>(k);
        ps += "%%Page: " + std::to_string(page) + " " + std::to_string(n) + "\n%%PlateColor: " + plates[k] +
              "\nsave\n56.6929 46.7717 651.9685 888.6614 cropmarks\n0 setgray " + std::to_string(x) + " " +
              std::to_string(y) + " 50 " + std::to_string(h) + " rectfill 0.5 setgray " + std::to_string(x - 20) +
              " " + std::to_string(y + h + 20 + 10 * page) + " 90 40 rectfill\nrestore showpage\n";
      }
    }
    return ps + "%%EOF\n";
  }
};

}  // namespace tessel::test_support
