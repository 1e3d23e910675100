// Small programs through every way q5 renders a page, each against
// Ghostscript's render of the source (gray, 72 dpi, 200 x 100 points):
// the raster test device (q5-raster), the preview files, the work file
// ("/colorseparation /opdf") drawn by pdftoppm and by Ghostscript, the work
// file of the main job's switches ("/colorseparation /r=2540 /findtrim
// /ppdf", previews written in the same run) drawn by Ghostscript, and the
// page file ("/ps") drawn by Ghostscript. The programs hold what a renderer
// easily gets wrong: hairlines, None and All colours, CIE-based spaces that
// PDF has no direct form of, tint transforms that keep their operands in
// names or dictionaries, CIEBasedDEF and DEFG tables, shadings in clips,
// CIDMap strings, transfer functions, Indexed samples past hival, stencil
// glyphs in pattern colours, image masks in shading patterns, the operand
// forms of image and colorimage under a Separation space, and glyphs that
// paint past their cache box.
//
// Limits: a page of 20,000 pixels whose rectangles stand on whole points
// differs along their edges (Ghostscript leaves out the pixel row a
// boundary only touches), so each program states its own share; no pixel
// may differ away from an edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "platform/TempFolder.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/testing/tests/RenderAgreement.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/devices/tests/SanitizedBuild.h"
#include "q5/pdf/tests/PdfFromObjects.h"
#include "q5/tests/RunQ5.h"

namespace q5::testing {
namespace {

namespace fs = std::filesystem;

constexpr RENDER_SETUP kSmallPage{72, RASTER_MODE::gray, 200, 100};
constexpr unsigned kLimit = q5_test::kSanitized ? 90 : 30;

// Zero-width lines draw one pixel (and vanished); a tenth of a point is
// one pixel too (and was drawn two or three pixels wide along a slant).
const char* const kHairlines = R"(
0 setlinewidth 10 10 moveto 190 10 lineto stroke
10 20 moveto 190 60 lineto stroke
20 90 moveto 60 30 lineto stroke
[4 2] 0 setdash 10 95 moveto 190 80 lineto stroke [] 0 setdash
0.1 setlinewidth 10.5 70.5 moveto 190 70 lineto stroke
100 20 moveto 180 95 lineto stroke
)";

// None never marks (it painted black); All paints every ink.
const char* const kNoneAndAll = R"(
0.5 setgray 0 0 200 100 rectfill
[/Separation /None /DeviceGray {1 exch sub}] setcolorspace 1 setcolor 20 20 60 60 rectfill
0 setlinewidth 20 20 moveto 80 80 lineto stroke
[/Separation /All /DeviceGray {1 exch sub}] setcolorspace 1 setcolor 120 20 60 60 rectfill
)";

// A Lab space in its usual CIEBasedABC form: the work file held it as
// CalRGB of the raw L* a* b* numbers.
const char* const kLabSpace = R"(
[/CIEBasedABC << /RangeABC [0 100 -128 127 -128 127]
  /DecodeABC [{16 add 116 div} bind {500 div} bind {200 div} bind]
  /MatrixABC [1 1 1 1 0 0 0 0 -1]
  /DecodeLMN [{dup 6 29 div ge {dup dup mul mul} {4 29 div sub 108 841 div mul} ifelse 0.9505 mul} bind
              {dup 6 29 div ge {dup dup mul mul} {4 29 div sub 108 841 div mul} ifelse} bind
              {dup 6 29 div ge {dup dup mul mul} {4 29 div sub 108 841 div mul} ifelse 1.089 mul} bind]
  /WhitePoint [0.9505 1 1.089] >>] setcolorspace
60 40 30 setcolor 10 10 40 80 rectfill
70 -30 20 setcolor 55 10 40 80 rectfill
45 10 -40 setcolor 100 10 40 80 rectfill
)";

// A CIEBasedA of gamma 1.8: the work file held it as CalGray of gamma 2.2.
const char* const kGammaSpace = R"(
[/CIEBasedA << /DecodeA {1.8 exp} bind /MatrixA [0.9505 1 1.089] /WhitePoint [0.9505 1 1.089] >>] setcolorspace
0.5 setcolor 145 10 20 80 rectfill 0.8 setcolor 170 10 20 80 rectfill
)";

// Tint transforms that store their operands in names: the page file wrote
// each name as the value it held then, a constant transform.
const char* const kNamedTints = R"(
[/Separation /Spot /DeviceGray { /tv exch def 1 tv 0.8 mul sub }] setcolorspace
0.2 setcolor 10 10 40 30 rectfill 1 setcolor 10 50 40 30 rectfill
gsave 60 10 translate 130 80 scale
[/DeviceN [/A /B] /DeviceGray { /bv exch def /av exch def 1 av 0.5 mul sub bv 0.4 mul sub }] setcolorspace
<< /ImageType 1 /Width 4 /Height 2 /BitsPerComponent 8 /Decode [0 1 0 1] /ImageMatrix [4 0 0 2 0 0]
   /DataSource <00000000 40404040 80808080 C0C0C0C0 0000FF00 FF00FFFF 80FF00FF FFFF8080> >> image
grestore
)";

// CIEBasedDEF and CIEBasedDEFG colours through their tables (linear RGB
// entries): they raised undefinedresult and the page was lost.
const char* const kTableSpaces = R"(
[/CIEBasedDEF << /Table [2 2 2 [<FFFFFF C0D0E0 D0C0A0 808080> <B0B0D0 909090 A0C0A0 303030>]]
  /DecodeDEF [{dup mul} {} {}] /MatrixABC [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505]
  /WhitePoint [0.9505 1 1.089] >>] setcolorspace
1 1 1 setcolor 10 10 40 35 rectfill 0.5 0.5 0.5 setcolor 55 10 40 35 rectfill
0.3 0.7 0.2 setcolor 100 10 40 35 rectfill 0.9 0.1 0.6 setcolor 145 10 40 35 rectfill
[/CIEBasedDEFG << /Table [2 2 2 2 [[<FFFFFF C0D0E0 D0C0A0 808080> <B0B0D0 909090 A0C0A0 303030>]
                                  [<E0E0C0 A0A0A0 C0A0A0 505050> <909090 707070 606060 000000>]]]
  /MatrixABC [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] /WhitePoint [0.9505 1 1.089] >>]
  setcolorspace
0 0 0 1 setcolor 10 55 40 35 rectfill 0.5 0.5 0.5 0.5 setcolor 55 55 40 35 rectfill
0.2 0.8 0.4 0.1 setcolor 100 55 40 35 rectfill 1 1 1 1 setcolor 145 55 40 35 rectfill
)";

// Images in CIE-based spaces that neither the PDF writer nor the devices
// take as they stand: CIEBasedDEF (8 and 12 bits) and CIEBasedDEFG (4
// bits) images through their tables, and CIEBasedABC and CIEBasedA images
// whose decodings are no power (PDF has no form of them). They lost the
// page in the work file and were drawn as plain RGB or gray samples.
const char* const kTableImages = R"(
/defspace [/CIEBasedDEF << /Table [2 2 2 [<FFFFFF C0D0E0 D0C0A0 808080> <B0B0D0 909090 A0C0A0 303030>]]
  /DecodeDEF [{dup mul} {} {}] /MatrixABC [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505]
  /WhitePoint [0.9505 1 1.089] >>] def
/img { gsave translate 40 36 scale setcolorspace
  << /ImageType 1 /Width 4 /Height 2 /ImageMatrix [4 0 0 2 0 0] >> begin /DataSource exch def /Decode exch def
  /BitsPerComponent exch def currentdict end image grestore } def
8 [0 1 0 1 0 1] <000000 FFFFFF 804020 20A0E0 40C080 E01060 A0A0A0 60F000> defspace 10 10 img
[/CIEBasedDEFG << /Table [2 2 2 2 [[<FFFFFF C0D0E0 D0C0A0 808080> <B0B0D0 909090 A0C0A0 303030>]
                                  [<E0E0C0 A0A0A0 C0A0A0 505050> <909090 707070 606060 000000>]]]
  /MatrixABC [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] /WhitePoint [0.9505 1 1.089] >>]
4 [0 1 0 1 0 1 0 1] <0000FFFF8421F0A5 5A5A1234C3C30F0F> 4 -1 roll 55 10 img
[/CIEBasedABC << /DecodeABC [{dup 0.5 lt {0.6 mul} {1.4 mul 0.4 sub} ifelse} bind dup dup]
  /MatrixABC [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] /WhitePoint [0.9505 1 1.089] >>]
8 [0 1 0 1 1 0] <808080 A0A060 907070 70A080 C0B050 405090 E0D040 607080> 4 -1 roll 100 10 img
[/CIEBasedA << /DecodeA {dup 0.5 lt {0.5 mul} {1.5 mul 0.5 sub} ifelse} bind /MatrixA [0.9505 1 1.089]
  /WhitePoint [0.9505 1 1.089] >>]
2 [0 1] <1BE4> 4 -1 roll 145 10 img
gsave 10 55 translate 40 36 scale defspace setcolorspace
<< /ImageType 1 /Width 2 /Height 2 /ImageMatrix [2 0 0 2 0 0] /BitsPerComponent 12 /Decode [0 1 0 1 0 1]
   /DataSource <FFF000800123ABCF0F 000FFF400C0C5A5A5A> >> image grestore
)";

// Separation and DeviceN spaces whose alternates are CIE-based spaces PDF
// has no form of, or the Lab space: the work file lost the page (DEF) or
// cut the transform's L* to 0..1.
const char* const kCieAlternates = R"(
/labspace [/CIEBasedABC << /RangeABC [0 100 -128 127 -128 127]
  /DecodeABC [{16 add 116 div} bind {500 div} bind {200 div} bind] /MatrixABC [1 1 1 1 0 0 0 0 -1]
  /DecodeLMN [{dup 6 29 div ge {dup dup mul mul} {4 29 div sub 108 841 div mul} ifelse 0.9505 mul} bind
              {dup 6 29 div ge {dup dup mul mul} {4 29 div sub 108 841 div mul} ifelse} bind
              {dup 6 29 div ge {dup dup mul mul} {4 29 div sub 108 841 div mul} ifelse 1.089 mul} bind]
  /WhitePoint [0.9505 1 1.089] >>] def
[/Separation /Sand [/CIEBasedDEF << /Table [2 2 2 [<FFFFFF C0D0E0 D0C0A0 808080> <B0B0D0 909090 A0C0A0 303030>]]
  /DecodeDEF [{dup mul} {} {}] /MatrixABC [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505]
  /WhitePoint [0.9505 1 1.089] >>] {dup 0.5 mul 1 exch sub exch dup 0.3 mul exch 0.8 mul}] setcolorspace
0.3 setcolor 10 10 40 36 rectfill 0.9 setcolor 55 10 40 36 rectfill
[/Separation /Moss labspace {1 exch 0.6 mul sub 100 mul -20 30}] setcolorspace
0.2 setcolor 100 10 40 36 rectfill 0.7 setcolor 145 10 40 36 rectfill
gsave 10 55 translate 180 36 scale
[/DeviceN [/A /B] [/CIEBasedABC << /DecodeABC [{dup 0.5 lt {0.6 mul} {1.4 mul 0.4 sub} ifelse} bind dup dup]
  /MatrixABC [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] /WhitePoint [0.9505 1 1.089] >>]
  { /b exch def /a exch def 1 a 0.5 mul sub 1 b 0.4 mul sub 0.7 }] setcolorspace
<< /ImageType 1 /Width 4 /Height 2 /BitsPerComponent 8 /Decode [0 1 0 1] /ImageMatrix [4 0 0 2 0 0]
   /DataSource <00000000 40404040 80808080 C0C0C0C0 0000FF00 FF00FFFF 80FF00FF FFFF8080> >> image
grestore
)";

// Shadings in CIE-based spaces PDF has no form of: an axial shading in a
// CIEBasedDEF space and a Gouraud triangle in a CIEBasedABC space that is
// no power. The work file lost the page (DEF) or wrote the nearest form.
const char* const kCieShadings = R"(
gsave 10 10 100 80 rectclip
<< /ShadingType 2 /Coords [10 0 110 0] /Extend [true true]
   /ColorSpace [/CIEBasedDEF << /Table [2 2 2 [<FFFFFF C0D0E0 D0C0A0 808080> <B0B0D0 909090 A0C0A0 303030>]]
     /DecodeDEF [{dup mul} {} {}] /MatrixABC [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505]
     /WhitePoint [0.9505 1 1.089] >>]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0.2 0.9] /C1 [1 0.8 0.1] /N 1 >> >> shfill
grestore
<< /ShadingType 4
   /ColorSpace [/CIEBasedABC << /DecodeABC [{dup 0.5 lt {0.6 mul} {1.4 mul 0.4 sub} ifelse} bind dup dup]
     /MatrixABC [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] /WhitePoint [0.9505 1 1.089] >>]
   /DataSource [0 120 10 0.3 0.3 0.3  0 190 10 0.9 0.8 0.7  0 155 90 0.5 0.6 0.4] >> shfill
)";

// Meshes whose vertices carry indexes into an Indexed table, the base
// colours interpolated: the work file lost the page to undefinedresult
// and the raster devices painted the wrong tones.
const char* const kIndexedMeshes = R"(
<< /ShadingType 4 /ColorSpace [/Indexed /DeviceCMYK 2 <00000000 00000080 000000FF>]
   /DataSource [0 10 10 0  0 90 10 2  0 50 90 1] >> shfill
<< /ShadingType 6 /ColorSpace [/Indexed /DeviceGray 1 <20E0>]
   /DataSource [0 110 10  110 40 120 70  110 90  140 100 160 80  190 90  180 60 200 30  190 10  160 20 140 0
                0 1 1 0] >> shfill
)";

// Meshes in CIE-based spaces without a function: a Lab-like CIEBasedABC
// triangle (solid black on the raster devices and in previews) and a
// Coons patch in an sRGB-like space no calibrated PDF space expresses
// (the work file's Lab colours were interpolated as Lab: the inside tones
// were off).
const char* const kCieMeshes = R"(
<< /ShadingType 4
   /ColorSpace [/CIEBasedABC << /RangeABC [0 100 -128 127 -128 127]
     /DecodeABC [{16 add 116 div} bind {500 div} bind {200 div} bind] /MatrixABC [1 1 1 1 0 0 0 0 -1]
     /DecodeLMN [{dup 6 29 div ge {dup dup mul mul} {4 29 div sub 108 841 div mul} ifelse 0.9505 mul} bind
                 {dup 6 29 div ge {dup dup mul mul} {4 29 div sub 108 841 div mul} ifelse} bind
                 {dup 6 29 div ge {dup dup mul mul} {4 29 div sub 108 841 div mul} ifelse 1.089 mul} bind]
     /WhitePoint [0.9505 1 1.089] >>]
   /DataSource [0 10 10 90 0 0  0 90 10 30 40 30  0 50 90 60 -40 -20] >> shfill
<< /ShadingType 6
   /ColorSpace [/CIEBasedABC << /DecodeLMN [{dup 0.03928 le {12.92321 div} {0.055 add 1.055 div 2.4 exp} ifelse} bind
     dup dup] /MatrixLMN [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505]
     /WhitePoint [0.9505 1 1.089] >>]
   /DataSource [0 110 10  110 40 120 70  110 90  140 100 160 80  190 90  180 60 200 30  190 10  160 20 140 0
                1 0 0  0 1 0  0 0 1  1 1 1] >> shfill
)";

// A shading drawn by shfill inside a clip, of each kind: the main job's
// work file (with the preview beside it) wrote it under the matrix the
// preview had left, shifted by the clip's corner and flipped about its top.
const char* const kShfillInClips = R"(
gsave 10 10 90 80 rectclip
<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 100 0]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> shfill
grestore
gsave 110 10 80 40 rectclip
<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [150 30 0 150 30 35] /Extend [true true]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> shfill
grestore
<< /ShadingType 4 /ColorSpace /DeviceGray /DataSource [0 110 55 0  0 190 55 1  0 150 95 0.5] >> shfill
)";

// The meshes of the same fault: a lattice, and a Coons patch in a clip.
const char* const kMeshesInClips = R"(
<< /ShadingType 5 /ColorSpace /DeviceGray /VerticesPerRow 2
   /DataSource [10 10 0  90 10 1  10 90 0.5  90 90 0.2] >> shfill
gsave 110 10 80 80 rectclip
<< /ShadingType 6 /ColorSpace /DeviceRGB
   /DataSource [0 110 10  110 40 120 70  110 90  140 100 160 80  190 90  180 60 200 30  190 10  160 20 140 0
                1 0 0  0 1 0  0 0 1  1 1 0] >> shfill
grestore
)";

// A DeviceN shading whose tint transform keeps its operands in a
// dictionary of its own: the page file wrote DeviceGray in its place (and
// Ghostscript stopped at a rangecheck).
const char* const kDictionaryTints = R"(
<< /ShadingType 2 /Coords [10 0 190 0] /Extend [true true]
   /ColorSpace [/DeviceN [/Gold /Cyan] /DeviceCMYK
                { 5 dict begin /c exch def /g exch def g 0.04 mul c add g 0.5 mul g 0.96 mul 0 end }]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 0.2] /N 1 >> >> shfill
)";

// A CIDFontType 2 font whose CIDMap string (two bytes a CID) maps CIDs 1-3
// to glyphs 4-6, a triangle, a box and a bracket: they were shown as
// glyphs 1-3 (space, exclam, comma) as if the map were Identity. The
// sfnts is q5/fonts/tests/type42_font.py's "cidmapfont".
const char* const kCidMap = R"(
/Cidmap << /CIDFontType 2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>
  /FontMatrix [1 0 0 1 0 0] /FontBBox [0 -0.15 0.6 0.7] /CIDCount 4 /GDBytes 2 /CIDMap <0000 0004 0005 0006>
  /CIDFontName /Cidmap /sfnts [
   <000100000006004000020020676c7966b4a6b09300000108000000aa686561642fff57440000006c0000003668686561057a01c4
    000000a400000024686d7478038401c2000000e8000000106c6f6361007800b3000000f8000000106d617870000a000a000000c8
    00000020>
   <00010000000100005ae300ae5f0f3cf5000303e800000000e7480a1f00000000e7480a1f0032ff6a022602bc0000000300020000
    00000000>
   <000100000320ff3800000258003200320226000100000000000000000000000000000001>
   <0001000000070008000200000000000200000000000000000000000000000000>
   <02580064000000fa00fa003200320032>
   <0000000b000b001d002a003600430055>
   <00010064000000c80064000300003335331564646464000200fa0000015e02bc0003000700003711331107353315fa646464fa01
    c2fe3efa7878000100faff6a015e00780003000017113311fa6496010efef200000100320000022602bc0002000033131332fafa
    02bcfd44000100320000022602bc00030000331121113201f402bcfd4400000100320000022602bc000700003311211521112115
    3201f4fea2015e02bc96fe7096000000>] >> /CIDFont defineresource pop
/Cidmap-I /Identity-H [/Cidmap] composefont 60 scalefont setfont
20 25 moveto <0001 0002 0003> show
)";

// A transfer function set after another's grestore: the work file took the
// new one for the old (the freed one's address came back) and left the
// gamma row in the inverse's tones.
const char* const kTransfers = R"(
/ramp { /y exch def 0 1 9 { dup 0.1 mul setgray 18 mul 10 add y 18 26 rectfill } for } def
gsave {1 exch sub} settransfer 8 ramp grestore
gsave {0.45 exp} settransfer 38 ramp grestore
68 ramp
)";

// Indexed images whose samples lie above hival (4-bit data 0-15 under a
// hival of 3, 2-bit data under a hival of 2) take the last entry: the work
// file painted them from entries never set.
const char* const kIndexedAboveHival = R"(
gsave 10 10 translate 180 35 scale
[/Indexed /DeviceGray 3 <00 55 AA FF>] setcolorspace
<< /ImageType 1 /Width 16 /Height 1 /BitsPerComponent 4 /Decode [0 15] /ImageMatrix [16 0 0 1 0 0]
   /DataSource <0123456789ABCDEF> >> image
grestore
gsave 10 55 translate 180 35 scale
[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>] setcolorspace
<< /ImageType 1 /Width 8 /Height 1 /BitsPerComponent 2 /Decode [0 3] /ImageMatrix [8 0 0 1 0 0]
   /DataSource <1BE4> >> image
grestore
)";

// A Type 3 glyph drawn with imagemask, shown in a coloured pattern over a
// gray band: the raster device painted it solid black.
const char* const kPatternStencilGlyph = R"(
/checks << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 24 24] /XStep 24 /YStep 24
  /PaintProc { pop 0.3 setgray 0 0 12 12 rectfill 0.7 setgray 12 12 12 12 rectfill } >> matrix makepattern def
/Frames 8 dict begin /FontType 3 def /FontMatrix [0.01 0 0 0.01 0 0] def /FontBBox [0 0 100 100] def
  /Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for Encoding 65 /frame put
  /BuildChar { pop 100 0 0 0 96 96 setcachedevice
    8 8 true [0.08333 0 0 0.08333 0 0] { <00 7E 7E 66 66 7E 7E 00> } imagemask } def
currentdict end definefont pop
0.85 setgray 10 5 180 40 rectfill
/Frames findfont 72 scalefont setfont checks setpattern
24 12 moveto (AA) show
)";

// An image mask painted with a shading pattern, and a square after it: the
// raster device and the preview stopped at a limitcheck (the shading is
// painted as an image of its own while the mask's image ends), and the
// preview's error ended the main job's page in the work file as well.
const char* const kShadingPatternMask = R"(
<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [10 0 90 0]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [0.1] /C1 [0.9] /N 1 >> >> >> matrix makepattern setpattern
gsave 10 10 translate 80 80 scale 8 8 true [8 0 0 8 0 0] {<FF81BDA5A5BD81FF>} imagemask grestore
0.4 setgray 130 20 50 60 rectfill
)";

// The operand forms of image and colorimage under a Separation space take
// their samples as DeviceGray and DeviceRGB: the raster device and the
// preview ran them through the tint transform.
const char* const kOperandImagesUnderSeparation = R"(
[/Separation /Rust /DeviceCMYK {dup 0.2 mul exch dup 0.7 mul exch 0.9 mul 0}] setcolorspace
0.6 setcolor 10 10 180 15 rectfill
gsave 10 35 translate 85 55 scale 4 2 8 [4 0 0 2 0 0] {<00407FC0 20A0E0FF>} image grestore
gsave 105 35 translate 85 55 scale 2 2 8 [2 0 0 2 0 0] {<FF000000FF00 0000FFFFFF00>} false 3 colorimage grestore
)";

// A glyph that paints past the box it gives setcachedevice2: only the box
// shows (the raster device drew the whole square). pdftoppm draws a Type 3
// glyph of the work file past its d1 box (Ghostscript draws the same work
// file as the source).
const char* const kMarksOutsideTheCacheBox = R"(
/Boxes 8 dict begin /FontType 3 def /FontMatrix [0.01 0 0 0.01 0 0] def /FontBBox [0 0 100 100] def
  /Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for Encoding 65 /box put
  /BuildGlyph { pop pop 100 0 0 0 50 50 0 0 0 0 setcachedevice2 0 0 100 100 rectfill } def
  /BuildChar { 1 index /Encoding get exch get 1 index /BuildGlyph get exec } def
currentdict end definefont pop
/Boxes findfont 60 scalefont setfont 20 20 moveto (AAA) show
)";

struct PROGRAM {
  const char* name;
  const char* source;
  LIMITS limits;
  double pdftoppm_share = 0;          // when pdftoppm's share differs
  bool work_file_ghostscript = true;  // compared through Ghostscript's render of the work file
  bool work_file_pdftoppm = true;     // compared through pdftoppm's render of the work file
  // The work file holds ICCBased spaces, which Ghostscript draws right
  // only with its colour profiles (the source is drawn alike either way).
  bool work_file_colour_managed = false;
};

const PROGRAM kPrograms[] = {
    // pdftoppm draws hairlines by a rule of its own: 1.3 % of the page
    // differs along them.
    {"hairlines", kHairlines, {0.005, 0, 1}, 0.02},
    {"None and All", kNoneAndAll, {0.03, 0, 1}},
    // Colours within the sRGB gamut; each renderer takes CIE colours to
    // gray its own way, within 12 (pdftoppm through RGB).
    {"Lab space", kLabSpace, {0.03, 0, 12}},
    // Ghostscript with -dUseFastColor draws a PDF CalGray colour's value
    // as the gray level, its gamma unused.
    {"gamma space", kGammaSpace, {0.03, 0, 12}, 0, false},
    {"named tint operands", kNamedTints, {0.03, 0, 2}},
    {"CIEBasedDEF and DEFG", kTableSpaces, {0.04, 0, 4}},
    // pdftoppm takes Lab to gray its own way: 7 off for a green.
    {"CIE-based images", kTableImages, {0.04, 0, 8}},
    {"CIE-based alternates", kCieAlternates, {0.04, 0, 8}},
    {"CIE-based shadings", kCieShadings, {0.04, 0, 8}, 0, true, true, true},
    {"shfill in clips", kShfillInClips, {0.01, 0, 8}},
    {"meshes in clips", kMeshesInClips, {0.02, 0, 8}},
    {"tint transform with a dictionary", kDictionaryTints, {0.01, 0, 8}},
    {"Indexed meshes", kIndexedMeshes, {0.02, 0, 8}},
    // pdftoppm draws ICCBased colours in gray by a rule of its own (it
    // draws Ghostscript's own PDF of the source as far off).
    {"CIE-based meshes", kCieMeshes, {0.02, 0, 8}, 0, true, false, true},
    {"CIDMap string", kCidMap, {0.015, 0, 8}},
    {"transfer after grestore", kTransfers, {0.035, 0, 8}},
    {"Indexed samples above hival", kIndexedAboveHival, {0.03, 0, 8}},
    // Mostly edges: of the cells' squares every 12 points, of the glyphs
    // and of the band. pdftoppm paints what a coloured pattern's cell leaves
    // unpainted black when the pattern fills an image mask (Ghostscript
    // draws the same work file as the source).
    {"stencil glyph in a pattern", kPatternStencilGlyph, {0.055, 0, 8}, 0, true, false},
    {"image mask in a shading pattern", kShadingPatternMask, {0.03, 0, 8}},
    {"operand images under Separation", kOperandImagesUnderSeparation, {0.03, 0, 8}},
    {"marks outside the cache box", kMarksOutsideTheCacheBox, {0.03, 0, 8}, 0, true, false},
};

// The top left of `page` the size of `like`: the work file's page is the
// device page rounded up to whole points, a pixel larger.
RASTER_IMAGE cropped_to(const RASTER_IMAGE& page, const RASTER_IMAGE& like) {
  if (page.width < like.width || page.height < like.height || page.mode != like.mode) return page;
  RASTER_IMAGE out;
  out.width = like.width, out.height = like.height, out.mode = like.mode;
  const std::size_t row = static_cast<std::size_t>(like.width) * like.samples();
  for (int y = 0; y < like.height; ++y) out.pixels.insert(out.pixels.end(), page.at(0, y), page.at(0, y) + row);
  return out;
}

// Every program a page of one job, each in a graphics state of its own.
std::string job_of_programs() {
  std::string job;
  for (const PROGRAM& p : kPrograms) job += std::string("gsave\n") + p.source + "grestore showpage\n";
  return job;
}

// q5 run on the job in a folder of its own.
fs::path run_on_job(const std::string& job, const std::string& tag, std::vector<std::string> words,
                    std::string* error) {
  const fs::path folder = platform::PrivateTempFolder() / ("render-paths-" + tag);
  fs::remove_all(folder);
  fs::create_directories(folder);
  q5_test::write_file(folder / "in.ps", comparison_program(job));
  for (const char* w : {"/x=.200", "/y=.100", "/nosetpage", "in.ps"}) words.emplace_back(w);
  const q5_test::Q5Run run = q5_test::run_q5(folder, words, kLimit);
  if (run.status != 0) *error = "q5 exits " + std::to_string(run.status) + ": " + run.out + run.err;
  return folder;
}

// The switch sets a work file is written with: plain "/opdf", and the
// main job's (what scripts/run and the converter's parameter file give),
// which writes the previews beside the work file from the same run.
const std::vector<std::string> kPlainWorkFile = {"/colorseparation", "/opdf"};
const std::vector<std::string> kMainJob = {"/colorseparation", "/r=2540", "/findtrim", "/ppdf"};

// With Ghostscript, also its pages drawn with its colour profiles into
// *managed.
std::vector<RASTER_IMAGE> work_file_pages(const std::string& job, const std::vector<std::string>& switches,
                                          bool with_ghostscript, std::string* error,
                                          std::vector<RASTER_IMAGE>* managed = nullptr) {
  std::vector<std::string> words = switches;
  words.emplace_back("/o=work");
  const fs::path folder = run_on_job(job, "work", words, error);
  if (!error->empty()) return {};
  if (!with_ghostscript) return render_pdf_with_pdftoppm(folder / "work.pdf", kSmallPage, error);
  if (managed) {
    RENDER_SETUP setup = kSmallPage;
    setup.colour_managed = true;
    *managed = render_file_with_ghostscript(folder / "work.pdf", setup, error);
  }
  return render_file_with_ghostscript(folder / "work.pdf", kSmallPage, error);
}

// Ghostscript's pages of the page files, one file a page.
std::vector<RASTER_IMAGE> page_file_pages(const std::string& job, std::string* error) {
  const fs::path folder = run_on_job(job, "page", {"/ps"}, error);
  if (!error->empty()) return {};
  std::vector<RASTER_IMAGE> pages;
  for (int n = 1;; ++n) {
    fs::path file = folder / ("in." + std::to_string(n) + ".sep");
    if (!fs::exists(file)) file.replace_extension(".cps");
    if (!fs::exists(file)) break;
    std::vector<RASTER_IMAGE> one = render_file_with_ghostscript(file, kSmallPage, error);
    if (one.size() != 1) return {};
    pages.push_back(std::move(one[0]));
  }
  return pages;
}

enum class PATH { raster_device, previews, work_file_pdftoppm, work_file_ghostscript, main_job, page_file };

const char* path_name(PATH p) {
  switch (p) {
    case PATH::raster_device: return "q5-raster";
    case PATH::previews: return "preview file";
    case PATH::work_file_pdftoppm: return "work file in pdftoppm";
    case PATH::work_file_ghostscript: return "work file in Ghostscript";
    case PATH::main_job: return "main job's work file in Ghostscript";
    case PATH::page_file: return "page file in Ghostscript";
  }
  return "";
}

std::vector<RASTER_IMAGE> render_path(PATH p, const std::string& job, std::string* error,
                                      std::vector<RASTER_IMAGE>* managed) {
  switch (p) {
    case PATH::raster_device: return render_with_q5(Q5_RASTER, job, kSmallPage, error);
    case PATH::previews: return render_previews_with_q5(Q5_BINARY, job, kSmallPage, error);
    case PATH::work_file_pdftoppm: return work_file_pages(job, kPlainWorkFile, false, error);
    case PATH::work_file_ghostscript: return work_file_pages(job, kPlainWorkFile, true, error, managed);
    case PATH::main_job: return work_file_pages(job, kMainJob, true, error, managed);
    case PATH::page_file: return page_file_pages(job, error);
  }
  return {};
}

TEST(RenderPaths, SmallProgramsRenderAlikeEveryWay) {
  if (ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  const std::string job = job_of_programs();
  std::string error;
  const std::vector<RASTER_IMAGE> reference = render_with_ghostscript(job, kSmallPage, &error);
  ASSERT_EQ(reference.size(), std::size(kPrograms)) << error;
  tessel::testing::CaseSample sample("renderers");
  for (PATH path : {PATH::raster_device, PATH::previews, PATH::work_file_pdftoppm, PATH::work_file_ghostscript,
                    PATH::main_job, PATH::page_file}) {
    if (!sample.take()) continue;
    SCOPED_TRACE(path_name(path));
    std::vector<RASTER_IMAGE> managed;
    const std::vector<RASTER_IMAGE> pages = render_path(path, job, &error, &managed);
    ASSERT_EQ(pages.size(), reference.size()) << error;
    const bool by_ghostscript = path == PATH::work_file_ghostscript || path == PATH::main_job;
    if (by_ghostscript) {
      ASSERT_EQ(managed.size(), reference.size()) << error;
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const PROGRAM& program = kPrograms[i];
      if (by_ghostscript && !program.work_file_ghostscript) continue;
      if (path == PATH::work_file_pdftoppm && !program.work_file_pdftoppm) continue;
      const RASTER_IMAGE& page = by_ghostscript && program.work_file_colour_managed ? managed[i] : pages[i];
      const RASTER_DIFF d = compare_rasters(cropped_to(page, reference[i]), reference[i], program.limits.tolerance);
      ASSERT_TRUE(d.same_size) << program.name;
      const double share = path == PATH::work_file_pdftoppm && program.pdftoppm_share > 0 ? program.pdftoppm_share
                                                                                          : program.limits.share;
      EXPECT_LE(d.differing_share(), share) << program.name << ": " << d.text();
      EXPECT_LE(d.far_from_edges, program.limits.far) << program.name << ": " << d.text();
    }
  }
}

// The Gold plate of the main job's work file in Ghostscript's separations,
// against the plate of the source, within 1 % of the pixels.
void expect_gold_plate_like_the_source(const std::string& source) {
  std::string error;
  const fs::path folder = run_on_job(source, "plate", kMainJob, &error);
  ASSERT_EQ(error, "");
  q5_test::write_file(folder / "source.ps", comparison_program(source));
  const std::optional<RASTER_IMAGE> theirs =
      render_plate_with_ghostscript(folder / "source.ps", kSmallPage, "Gold", &error);
  ASSERT_TRUE(theirs) << error;
  const std::optional<RASTER_IMAGE> ours = render_plate_with_ghostscript(folder / "in.pdf", kSmallPage, "Gold", &error);
  ASSERT_TRUE(ours) << error;
  const RASTER_DIFF d = compare_rasters(cropped_to(*ours, *theirs), *theirs, 2);
  ASSERT_TRUE(d.same_size);
  EXPECT_LE(d.differing_share(), 0.01) << d.text();
}

// A spot colour's plate: Ghostscript's separations of the main job's work
// file against those of the source. The Gold ramps came out at 0/0/16 % of
// their ink where they run to 100 % (the work file's shadings were drawn
// in the wrong place).
TEST(RenderPaths, SpotShadingPlateMatchesTheSource) {
  if (ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  const std::string source = R"(
gsave 10 10 180 35 rectclip
<< /ShadingType 2 /Coords [10 0 190 0]
   /ColorSpace [/Separation /Gold /DeviceCMYK { dup 0.04 mul exch dup 0.5 mul exch 0.96 mul 0 }]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> shfill
grestore
gsave 10 55 180 35 rectclip
<< /ShadingType 3 /Coords [100 72 0 100 72 90]
   /ColorSpace [/DeviceN [/Gold /Cyan] /DeviceCMYK { exch dup 0.04 mul 3 -1 roll add exch dup 0.5 mul exch 0.96 mul 0 }]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0] /C1 [0 0.5] /N 1 >> >> shfill
grestore
)";
  expect_gold_plate_like_the_source(source);
}

// Meshes with a spot colour: a Gouraud triangle in a Separation space, a
// Coons patch whose Indexed entries are tints of it, after a CMYK mesh in
// an Indexed space (which lost the rest of the page, the plate's rectangle
// with it), and a rectangle painted after them.
TEST(RenderPaths, SpotMeshPlatesMatchTheSource) {
  if (ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  expect_gold_plate_like_the_source(R"(
/gold [/Separation /Gold /DeviceCMYK { dup 0.04 mul exch dup 0.5 mul exch 0.96 mul 0 }] def
<< /ShadingType 4 /ColorSpace [/Indexed /DeviceCMYK 1 <FF000000 00FF0000>]
   /DataSource [0 10 10 0  0 60 10 1  0 35 50 0] >> shfill
<< /ShadingType 4 /ColorSpace gold /DataSource [0 70 10 0  0 130 10 1  0 100 60 0.5] >> shfill
<< /ShadingType 6 /ColorSpace [/Indexed gold 2 <00 80 FF>]
   /DataSource [0 140 10  140 30 150 50  140 70  155 80 170 75  190 70  185 50 195 30  190 10  170 15 155 5
                0 2 1 2] >> shfill
gold setcolorspace 0.7 setcolor 20 70 60 20 rectfill
)");
}

// ---- hairlines along the page's edges in the previews ----

// The gray preview the work file embeds first (written with
// "//DeflatePDF=0", so its stream is the raw pixels); nothing when absent.
std::optional<RASTER_IMAGE> embedded_preview(const fs::path& pdf) {
  const std::string text = q5_test::read_file(pdf);
  const std::size_t at = text.find("/Subtype/Image");
  if (at == std::string::npos) return std::nullopt;
  RASTER_IMAGE image;
  image.width = std::stoi(text.substr(text.find("/Width ", at) + 7));
  image.height = std::stoi(text.substr(text.find("/Height ", at) + 8));
  const std::size_t data = text.find("stream\r\n", at) + 8;
  const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height;
  if (text.find("/ColorSpace/DeviceGray", at) > data || data + bytes > text.size()) return std::nullopt;
  image.pixels.assign(text.begin() + static_cast<std::ptrdiff_t>(data),
                      text.begin() + static_cast<std::ptrdiff_t>(data + bytes));
  return image;
}

// Which of the raster's outermost rows and columns are drawn (nearly every
// pixel dark): "top bottom left right" as far as they are.
std::string drawn_sides(const RASTER_IMAGE& r) {
  auto dark_share = [&](int x0, int y0, int dx, int dy, int n) {
    int dark = 0;
    for (int i = 0; i < n; ++i) dark += *r.at(x0 + i * dx, y0 + i * dy) < 128;
    return static_cast<double>(dark) / n;
  };
  std::string sides;
  if (dark_share(0, 0, 1, 0, r.width) > 0.9) sides += "top ";
  if (dark_share(0, r.height - 1, 1, 0, r.width) > 0.9) sides += "bottom ";
  if (dark_share(0, 0, 0, 1, r.height) > 0.9) sides += "left ";
  if (dark_share(r.width - 1, 0, 0, 1, r.height) > 0.9) sides += "right ";
  return sides;
}

// A 0.5 point frame round an A5 page (148 x 210 mm, a fraction of a point
// over whole points each way), in a 72 dpi preview: the preview is the page
// truncated to whole pixels, and the lines along the right and bottom edges
// fell in the fraction past its last column and row and were lost.
// Ghostscript draws all four sides of the frame in its outermost pixels.
TEST(RenderPaths, PreviewsShowAFrameRoundThePage) {
  const fs::path folder = platform::PrivateTempFolder() / "render-paths-frame";
  fs::remove_all(folder);
  fs::create_directories(folder);
  q5_test::write_file(folder / "frame.ps",
                      "<< /PageSize [419.53 595.28] >> setpagedevice\n"
                      "0.5 setlinewidth 0.5 0.5 418.53 594.28 rectstroke showpage\n");
  struct Case {
    std::vector<std::string> words;
    fs::path file;  // the preview
  };
  const Case cases[] = {
      {{"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "//DeflatePDF=0"}, "frame.pdf"},
      {{"/colorseparation", "/r=2540", "/pv", "/pvr=72"}, "frame.1.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[3]);
    std::vector<std::string> words = c.words;
    words.emplace_back("frame.ps");
    const q5_test::Q5Run run = q5_test::run_q5(folder, words, kLimit);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::string error;
    const std::optional<RASTER_IMAGE> preview =
        c.file.extension() == ".pdf" ? embedded_preview(folder / c.file) : read_preview_tiff(folder / c.file, &error);
    ASSERT_TRUE(preview) << error;
    EXPECT_EQ(preview->width, 419);
    EXPECT_EQ(preview->height, 595);
    EXPECT_EQ(drawn_sides(*preview), "top bottom left right ");
  }
}

// ---- calibrated spaces of PDF input ----

// The work file of a PDF (q5 "/opdf") and the input, both drawn by
// pdftoppm at `mode`, page by page; "" when they agree.
std::string work_file_against_input(const fs::path& pdf, RASTER_MODE mode, int tolerance) {
  const fs::path folder = platform::PrivateTempFolder() / "render-paths-pdf";
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(pdf, folder / "in.pdf");
  const q5_test::Q5Run run = q5_test::run_q5(folder, {"/opdf", "/o=work", "in.pdf"}, kLimit);
  if (run.status != 0) return "q5 exits " + std::to_string(run.status) + ": " + run.out + run.err;
  const RENDER_SETUP setup{36, mode};
  std::string error;
  const std::vector<RASTER_IMAGE> theirs = render_pdf_with_pdftoppm(folder / "in.pdf", setup, &error);
  const std::vector<RASTER_IMAGE> ours = render_pdf_with_pdftoppm(folder / "work.pdf", setup, &error);
  if (theirs.empty() || ours.size() != theirs.size()) return "pdftoppm: " + error;
  std::string out;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const RASTER_DIFF d = compare_rasters(cropped_to(ours[i], theirs[i]), cropped_to(theirs[i], ours[i]), tolerance);
    if (!d.same_size || d.differing_share() > 0.02 || d.far_from_edges > 0)
      out += "page " + std::to_string(i + 1) + ": " + d.text() + "\n";
  }
  return out;
}

// CalGray and CalRGB keep their gammas, matrices, white and black points
// (the work file had gamma 2.2 and a white of 1 1 1 whatever the input said).
TEST(RenderPaths, CalibratedPdfSpacesKeepTheirGamma) {
  const char* const content =
      "/G1 cs 0.5 sc 10 10 60 80 re f /G2 cs 0.3 sc 80 10 60 80 re f\n"
      "/R cs 0.5 0.5 0.5 sc 150 10 60 80 re f 0.8 0.2 0.4 sc 220 10 60 80 re f 0.1 0.7 0.9 sc 290 10 60 80 re f\n";
  const std::string pdf = pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 360 100] /Contents 4 0 R /Resources << /ColorSpace << "
      "/G1 [/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 1 >>] "
      "/G2 [/CalGray << /WhitePoint [0.9505 1 1.089] /BlackPoint [0.1 0.1 0.1] /Gamma 1.8 >>] "
      "/R [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 2.2 1] "
      "/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>] >> >> >>",
      "<< /Length " + std::to_string(std::string(content).size()) + " >>\nstream\n" + content + "\nendstream",
  });
  const fs::path file = platform::PrivateTempFolder() / "render-paths-calibrated.pdf";
  q5_test::write_file(file, pdf);
  EXPECT_EQ(work_file_against_input(file, RASTER_MODE::rgb, 8), "");
  // A corpus file of CalGray gammas 1 and 5 and a black point.
  const fs::path corpus = corpus_ps_folder().parent_path() / "pdf" / "calgray.pdf";
  if (corpus_ps_folder().empty() || !fs::exists(corpus)) GTEST_SKIP() << "no corpus file calgray.pdf";
  EXPECT_EQ(work_file_against_input(corpus, RASTER_MODE::gray, 8), "");
}

// The custom-colour procedures of userdict that page-layout programs call
// without defining them: the colour becomes a plate of its own name in the
// work file, full and half tints of a rectangle, an image whose lowest
// sample is full ink, and a registration gray on every plate.
TEST(RenderPaths, CustomColourProceduresPaintTheirOwnPlate) {
  if (ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  const std::string source = R"(
/orange 0 0.5 1 0 (Brand Orange) findcmykcustomcolor def
orange 1 setcustomcolor 10 10 50 80 rectfill
orange 0.5 setcustomcolor 70 10 50 80 rectfill
gsave 130 10 translate 60 80 scale 2 1 8 [2 0 0 1 0 0] {<00ff>} orange customcolorimage grestore
0.25 setseparationgray 10 92 180 6 rectfill
)";
  std::string error;
  const fs::path folder = run_on_job(source, "custom-colour", kMainJob, &error);
  ASSERT_EQ(error, "");
  int status = 0;
  std::string objects = command_output(
      "qpdf --qdf --object-streams=disable '" + (folder / "in.pdf").string() + "' -", &status);
  ASSERT_NE(status, 127) << "qpdf is missing: install the Debian package qpdf (scripts/setup)";
  // The space as qpdf lays it out, its lines joined by single spaces.
  std::string space;
  std::istringstream words(objects);
  for (std::string w; words >> w;) space += w + ' ';
  EXPECT_NE(space.find("/Separation /Brand#20Orange /DeviceCMYK"), std::string::npos);

  const std::optional<RASTER_IMAGE> spot =
      render_plate_with_ghostscript(folder / "in.pdf", kSmallPage, "Brand Orange", &error);
  ASSERT_TRUE(spot) << error;
  const std::optional<RASTER_IMAGE> black =
      render_plate_with_ghostscript(folder / "in.pdf", kSmallPage, "Black", &error);
  ASSERT_TRUE(black) << error;
  // Ink out of 255 at a point (x right, y down); the plates hold 0 for
  // full ink.
  struct PROBE {
    const RASTER_IMAGE* plate;
    int x, y, ink;
  } probes[] = {
      {&*spot, 35, 50, 255}, {&*spot, 95, 50, 128}, {&*spot, 145, 50, 255}, {&*spot, 175, 50, 0},
      {&*black, 35, 50, 0},  {&*black, 100, 5, 191}, {&*spot, 100, 5, 191},
  };
  for (const PROBE& p : probes)
    EXPECT_NEAR(255 - *p.plate->at(p.x, p.y), p.ink, 3)
        << (p.plate == &*spot ? "spot" : "black") << " at " << p.x << "," << p.y;
}

}  // namespace
}  // namespace q5::testing
