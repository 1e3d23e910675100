// Shadings through the raster test device (painted as the preview writer
// paints them) against Ghostscript's rendering of the same program: meshes
// in one colour each (free-form triangles with strips and fans, a lattice
// through a function, Coons and tensor patches with curved sides and shared
// edges, from arrays, hex strings and a file); shading patterns (the
// Background fills the whole filled area before the shading, the BBox clips
// the shading, and shfill of the same dictionary ignores the Background);
// and smooth shadings of every type. Only edges may differ.
#include <gtest/gtest.h>

#include "common/tests/CaseSample.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/testing/tests/RenderAgreement.h"

namespace q5::testing {
namespace {

const char* const kMeshSheet = R"(
% free-form triangles from an array: a triangle, a strip step and a fan step, in red
<< /ShadingType 4 /ColorSpace /DeviceRGB
   /DataSource [0 40 40 1 0 0  0 200 60 1 0 0  0 90 230 1 0 0  1 250 210 1 0 0  2 60 300 1 0 0] >> shfill
% a lattice from a hex string, through a constant function, in gray
<< /ShadingType 5 /ColorSpace /DeviceGray /VerticesPerRow 3 /BitsPerCoordinate 16 /BitsPerComponent 8
   /Decode [0 65535 0 65535 0 1] /Function << /FunctionType 2 /Domain [0 1] /C0 [0.25] /C1 [0.25] /N 1 >>
   /DataSource <0140 0028 00  01A0 0032 80  0208 0028 FF  0136 00AA 00  01A9 00BE 80  0212 00B4 FF> >> shfill
% a Coons patch with curved sides, in blue
<< /ShadingType 6 /ColorSpace /DeviceRGB
   /DataSource [0 40 380  20 440 20 500  40 560  110 590 190 570  260 560  280 500 290 440  260 380  190 350 110 370
                0 0 1  0 0 1  0 0 1  0 0 1] >> shfill
% tensor patches sharing an edge (flag 2), in CMYK cyan
<< /ShadingType 7 /ColorSpace /DeviceCMYK /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8
   /Decode [0 65535 0 65535 0 1 0 1 0 1 0 1]
   /DataSource <00 0140 0190  0154 01D6  015E 0226  0172 0258  01C2 0262  0212 0262  0262 0258  0276 0212  0280 01C2
                028A 0172  0262 0168  0212 0172  01C2 01C2  01FE 01E0  0226 0208  01EA 01FE
                FF000000 FF000000 FF000000 FF000000
                02 02DA 029E  0320 02E4  0334 0258  02EE 020D  02C6 01E5  0294 01AE
                01E0 01E0 01E0 01E0 01E0 01E0 01E0 01E0 01E0 01E0 01E0 01E0
                FF000000 FF000000> >> shfill
% a Coons patch read from a file, in green with 12-bit coordinates
<< /ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 12 /BitsPerComponent 8 /BitsPerFlag 8
   /Decode [0 4095 0 4095 0 1 0 1 0 1]
   /DataSource currentfile /ASCIIHexDecode filter >> shfill
00 14A2BC 15E2C6 17C2D0 1A42DA 1C22E4 1D62DA 1D62BC 1E029E 1D6280 1AE276 18626C 15E280
00FF00 00FF00 00FF00 00FF00 >
)";

const char* const kPatternSheet = R"(
% a shading pattern whose Background fills the whole area, the shading clipped to its BBox
/fan << /ShadingType 4 /ColorSpace /DeviceRGB /Background [1 0.5 0] /BBox [420 40 120 300]
   /DataSource [0 80 20 0 0 1  0 300 60 0 0 1  0 200 380 0 0 1  1 500 350 0 0 1] >> def
<< /PatternType 2 /Shading fan >> matrix makepattern setpattern
60 60 400 200 rectfill
% shfill of the same shading ignores the Background
gsave 0 360 translate fan shfill grestore
% a pattern made under a rotated, scaled space paints its shading there
gsave 320 420 translate 20 rotate 0.5 0.5 scale
  /quad << /PatternType 2 /Shading << /ShadingType 5 /ColorSpace /DeviceGray /VerticesPerRow 2
     /Background [0.75] /DataSource [0 0 0.2  300 0 0.2  0 300 0.2  300 300 0.2] >> >> matrix makepattern def
grestore
quad setpattern 300 600 moveto 560 640 lineto 520 780 lineto 330 760 lineto closepath fill
)";

// Smooth shadings of every kind the raster devices paint pixel by pixel:
// axial and radial with and without extends, function-based, a Gouraud
// triangle and a Coons patch in several colours.
const char* const kSmoothSheet = R"(
% axial, extended at its start only, under a clip
gsave 20 20 250 160 rectclip
<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 230 0] /Extend [true false]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.2 0] /C1 [0 0.4 1] /N 1 >> >> shfill grestore
% radial, both ends extended
gsave 300 20 280 200 rectclip
<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [400 110 10 440 120 90] /Extend [true true]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [0.1] /C1 [0.9] /N 1 >> >> shfill grestore
% radial without extends
<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [150 330 0 150 330 80]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0 0.5] /N 1 >> >> shfill
% function-based over a square
gsave 320 250 translate
<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [200 0 0 150 0 0]
   /Function << /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8
      /DataSource <00FF80 40> >> >> shfill grestore
% a Gouraud triangle in three colours
<< /ShadingType 4 /ColorSpace /DeviceRGB
   /DataSource [0 40 450 1 0 0  0 280 460 0 1 0  0 150 700 0 0 1] >> shfill
% a Coons patch from white to blue
<< /ShadingType 6 /ColorSpace /DeviceRGB
   /DataSource [0 340 450  360 500 400 560  380 620  440 640 520 630  580 620  590 560 570 500  560 450  520 430 420 440
                1 1 1  0 0 1  0.5 0.5 1  0 0 0.5] >> shfill
)";

// Meshes whose vertices carry indexes into an Indexed table: the triangle
// was painted in the wrong tone (an index taken as a fraction of 1). The
// entries are looked up at the vertices and interpolated in the base space.
const char* const kIndexedMeshSheet = R"(
<< /ShadingType 4 /ColorSpace [/Indexed /DeviceCMYK 3 <00000000 FF000000 00FF0000 0000FF80>]
   /DataSource [0 30 30 1  0 250 40 2  0 140 260 3  1 300 250 1] >> shfill
<< /ShadingType 5 /ColorSpace [/Indexed /DeviceRGB 2 {pop 0.9 0.5 0.1}] /VerticesPerRow 2
   /BitsPerCoordinate 16 /BitsPerComponent 8 /Decode [0 65535 0 65535 0 2]
   /DataSource <014A 0028 00  0226 0028 FF  014A 00E6 80  0226 00E6 00> >> shfill
<< /ShadingType 6 /ColorSpace [/Indexed /DeviceGray 1 <20E0>]
   /DataSource [0 40 330  60 390 80 430  40 490  110 510 190 500  260 490  280 430 290 370  260 330  190 310 110 320
                0 1 1 0] >> shfill
)";

// Meshes in CIE-based spaces: a Lab-like CIEBasedABC (solid black: L*
// taken as a fraction of 1) and a calibrated RGB.
const char* const kCieMeshSheet = R"(
/lab [/CIEBasedABC << /RangeABC [0 100 -128 127 -128 127]
  /DecodeABC [{16 add 116 div} bind {500 div} bind {200 div} bind]
  /MatrixABC [1 1 1 1 0 0 0 0 -1]
  /DecodeLMN [{dup 6 29 div ge {dup dup mul mul} {4 29 div sub 108 841 div mul} ifelse 0.9505 mul} bind
              {dup 6 29 div ge {dup dup mul mul} {4 29 div sub 108 841 div mul} ifelse} bind
              {dup 6 29 div ge {dup dup mul mul} {4 29 div sub 108 841 div mul} ifelse 1.089 mul} bind]
  /WhitePoint [0.9505 1 1.089] >>] def
/calrgb [/CIEBasedABC << /DecodeABC [{2.2 exp} bind {2.2 exp} bind {2.2 exp} bind]
  /MatrixABC [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] /WhitePoint [0.9505 1 1.089] >>] def
<< /ShadingType 4 /ColorSpace lab
   /DataSource [0 40 330 60 40 30  0 280 340 70 -30 20  0 160 560 45 10 -40] >> shfill
<< /ShadingType 5 /ColorSpace lab /VerticesPerRow 2
   /DataSource [320 330 80 0 0  560 330 50 60 20  320 560 30 -20 -40  560 560 90 -10 60] >> shfill
<< /ShadingType 6 /ColorSpace calrgb
   /DataSource [0 40 600  60 660 80 700  40 760  110 780 190 770  260 760  280 700 290 640  260 600  190 580 110 590
                1 0 0  0 1 0  0 0 1  1 1 0] >> shfill
<< /ShadingType 7 /ColorSpace calrgb
   /DataSource [0 320 600  330 640 320 700  320 760  400 770 480 770  560 760  570 700 560 640  560 600  480 590 400 600
                400 640 400 720 480 720 480 640  0.2 0.8 0.9  0.9 0.1 0.4  0.1 0.1 0.7  1 0.9 0.2] >> shfill
)";

struct SHADING_SHEET {
  const char* name;
  const char* source;
  LIMITS limits;
  // Ghostscript takes CIE colours to CMYK by a rule of its own (a plain
  // fill differs too): such sheets are compared in gray and RGB only.
  bool in_cmyk = true;
};
// Mostly slanted and curved edges: up to 2% of the pixels may differ along
// them, none away from them.
const SHADING_SHEET kShadingSheets[] = {
    {"shading meshes", kMeshSheet, {0.02, 0}},
    {"shading patterns", kPatternSheet, {0.02, 0}},
    // Ghostscript's steps along a ramp round a level apart from ours.
    {"meshes in Indexed spaces", kIndexedMeshSheet, {0.01, 0, 2}},
    // Each renderer takes CIE colours to device colour its own way, within
    // 12 near black.
    {"meshes in CIE-based spaces", kCieMeshSheet, {0.02, 0, 12}, false},
    // Ghostscript's steps along a ramp round a level apart from ours.
    {"smooth shadings", kSmoothSheet, {0.01, 0, 2}},
};

TEST(ShadingComparison, MeshesPatternsAndSmoothShadingsInGrayRgbAndCmyk) {
  tessel::testing::CaseSample sample("sheet renders");
  for (const SHADING_SHEET& sheet : kShadingSheets) {
    for (const RENDER_SETUP& setup : kSetups)
      if (sample.take()) expect_renders_agree(sheet.name, sheet.source, setup, sheet.limits);
    if (sheet.in_cmyk) expect_renders_agree(sheet.name, sheet.source, {72, RASTER_MODE::cmyk}, sheet.limits);
  }
}

}  // namespace
}  // namespace q5::testing
