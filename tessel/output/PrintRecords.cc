/*
 * Builds the PostScript records that PrintJob writes around each converted page file, and the
 * arithmetic they depend on. PrologRecords emits an optional plate comment, then either a
 * page-size request (layoutSize) or a coordinate set-up taken from the printer caps. It also emits
 * a save and disables the page file's showpage and setpage. RestoreRecord closes that save after
 * the page file.
 */
#include "tessel/output/PrintRecords.h"

#include <algorithm>
#include <cmath>

#include "common/Numbers.h"

namespace tessel::output {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

std::string F(double v) { return common::FormatFixed(v, 6); }

// The first two lines map points to device pixels with y flipped and the origin at the printable
// area's bottom. Fitting keeps whichever of upright (s1) or turned 90° (s2) scales larger, then
// centres. Example: a 210×297 mm printable area and a 297×210 layout give s1≈0.707 and s2=1, so
// the layout is turned.
std::string CoordinateSetup(const PrintPageSetup& p) {
  const auto& c = p.caps;
  const double dx = c.dpiX, dy = c.dpiY, w = c.printableW, h = c.printableH;
  const double k = c.scalePercent / 100.0;
  std::string s = F(dx / 72) + " " + F(-dy / 72) + " scale\r\n";
  s += "0 " + F(-h * 72 / dy) + " translate\r\n";
  if (p.fit2Page && p.widthMm > 0 && p.heightMm > 0) {
    const double W = p.widthMm, H = p.heightMm;
    const double pw = w * k * 25.4 / dx, ph = h * k * 25.4 / dy;
    const double s1 = std::min(pw / W, ph / H), s2 = std::min(pw / H, ph / W);
    double scale, ox, oy;
    if (s2 > s1) {
      s += F(pw * 72 / (k * 25.4)) + " 0 translate\r\n90 rotate\r\n";
      scale = s2;
      ox = (ph - W * scale) / 2;
      oy = (pw - H * scale) / 2;
    } else {
      scale = s1;
      ox = (pw - W * scale) / 2;
      oy = (ph - H * scale) / 2;
    }
    s += F(ox * 72 / (k * 25.4)) + " " + F(oy * 72 / (k * 25.4)) + " translate\r\n";
    s += F(scale / k) + " " + F(scale / k) + " scale\r\n";
  } else {
    // Without fitting, the origin moves to the paper's physical lower-left corner, past the
    // unprintable margins.
    s += F(-c.offsetX * 72 / dx) + " " + F(-(c.physicalH - h - c.offsetY) * 72 / dy) + " translate\r\n";
  }
  return s;
}

}  // namespace

// Example: 65,533 bytes gives 0 full records and a last of 65,533; 65,534 gives 1 full record and
// a last of 1.
RecordSplit SplitIntoRecords(std::uintmax_t length) {
  if (length == 0) return {};
  return {(length - 1) / kMaxRecordBytes, static_cast<std::size_t>((length - 1) % kMaxRecordBytes + 1)};
}

// The 1e-6 stops a float hair above a whole point from rounding up to the next one.
int PointsRoundedUp(double mm) { return static_cast<int>(std::ceil(mm * kPointsPerMm - 1e-6)); }

PaperSize PaperSizeMm(const platform::PrinterCaps& caps) {
  if (caps.dpiX <= 0 || caps.dpiY <= 0) return {};
  return {caps.physicalW * 25.4 / caps.dpiX, caps.physicalH * 25.4 / caps.dpiY};
}

bool SheetFitsPaper(const PrintPageSetup& p) {
  if (p.layoutSize || p.fit2Page) return true;
  constexpr double kSlackMm = 0.5;
  const PaperSize paper = PaperSizeMm(p.caps);
  return p.widthMm <= paper.widthMm + kSlackMm && p.heightMm <= paper.heightMm + kSlackMm;
}

std::vector<std::string> PrologRecords(const PrintPageSetup& p) {
  std::vector<std::string> records;
  if (!p.plateName.empty()) records.push_back("%%PlateColor: " + platform::CommentSafe(p.plateName) + "\r\n");
  if (p.layoutSize) {
    const std::string w = std::to_string(PointsRoundedUp(p.widthMm)), h = std::to_string(PointsRoundedUp(p.heightMm));
    records.push_back("currenttransfer\r\n/setpagedevice where\r\n{ pop 1 dict dup /PageSize [ " + w + " " + h +
                      " ] put setpagedevice }\r\n{ " + w + " round cvi " + h +
                      " round cvi 1 statusdict /setpage get exec }\r\nifelse\r\nsettransfer\r\n");
  }
  // This save is undone by RestoreRecord, which resets the redefined operators after each page.
  records.push_back("userdict begin /savelevel_TSLPRN save def end\r\n");
  records.push_back(
      "userdict begin /showpage {} def end\r\nstatusdict begin /setpage { pop pop pop } bind def\r\n"
      "/setpageparams { pop pop pop pop } bind def end\r\n");
  if (!p.layoutSize) records.push_back(CoordinateSetup(p));
  return records;
}

std::string RestoreRecord() { return "savelevel_TSLPRN restore\r\n"; }

}  // namespace tessel::output
