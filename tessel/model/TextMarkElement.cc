/*
 * Text marks are built from an orientation code, alignments and raw text, which also sizes the
 * bounds box. Turns and flips move the alignments so the anchor stays on the same side of the
 * text. PDF output runs ExpandVariables to replace the $ words, then WritePdf picks the anchor
 * point of the bounds box and passes the text to PdfMarkText. PdfMarkText splits the text at
 * segment markers and writes one Courier text object per colour pass, with the same origin each
 * time. Write and Read use one field order for the MRK_TEXT record.
 */
#include "tessel/model/TextMarkElement.h"

#include <algorithm>

#include "common/Numbers.h"
#include "pdfio/Stream.h"
#include "tessel/model/DrawingContext.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/PlateColor.h"
#include "tessel/model/Screen.h"
#include "tessel/model/SheetPageWriter.h"
#include "tessel/model/UniqueIds.h"
#include "tessel/model/ViewMapper.h"
#include "tessel/model/WorkFile.h"

namespace tessel {

namespace {

MarkClock gClock = nullptr;

std::time_t Now() { return gClock ? gClock() : std::time(nullptr); }

std::string FormatNow(const char* format) {
  const std::time_t now = Now();
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[128];
  // strftime returns 0 when the result does not fit the 128 bytes, so an overlong form gives an
  // empty string.
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}

int Clamp3(int align) { return std::clamp(align, 0, 2); }

// Quarter turns of a Rotate code from an orientation; 0 for no change.
int Turns(int code, int orientation) {
  if (code >= 1 && code <= 3) return code;
  // Codes 4..7 name a target orientation 0..3, and the result is the turns from the current one,
  // kept in 0..3: code 4 at orientation 3 gives ((0 - 3) % 4 + 4) % 4 = 1.
  if (code >= 4 && code <= 7) return ((code - 4 - orientation) % 4 + 4) % 4;
  return 0;
}

struct Piece {
  std::string text;
  bool segment;
};

// The text split at the segment markers: outside and inside alternate.
std::vector<Piece> SplitSegments(const std::string& text) {
  std::vector<Piece> pieces;
  bool inside = false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(kSegmentMarker, start);
    // Each marker toggles inside, so a, marker, b, marker, c gives a outside, b inside and c
    // outside. Text without markers gives one outside piece, and adjacent markers give an empty
    // piece.
    pieces.push_back({text.substr(start, at == std::string::npos ? std::string::npos : at - start), inside});
    if (at == std::string::npos) break;
    inside = !inside;
    start = at + 1;
  }
  return pieces;
}

// What one pass prints, escaped for a PDF string: a named pass shows the
// segments of its own name and blanks for the others; the registration
// pass shows them all.
std::string PassText(const std::vector<Piece>& pieces, const std::string* name) {
  std::string out;
  for (const Piece& p : pieces) {
    if (p.segment && name && !EqualNamesNoCase(p.text, *name)) {
      // One blank per raw character keeps later characters at the same positions in every pass.
      // Names compare case-insensitively.
      out.append(p.text.size(), ' ');
    } else {
      out += EscapeKeywordString(p.text);
    }
  }
  return out;
}

void Put(CSheetPageWriter& writer, const std::string& text) {
  writer.Content().Write(text.data(), static_cast<std::int64_t>(text.size()));
}

}  // namespace

void SetMarkClock(MarkClock clock) { gClock = clock; }

void PdfMarkText(CSheetPageWriter& writer, const std::vector<std::string>& names, double x, double y, double size,
                 const std::string& text, int hAlign, int vAlign, const CPlacementTransform& transform) {
  // Rows are orientation codes and columns alignments. Each entry is a fraction of the text's
  // extent that shifts the origin so the anchor falls at (x, y).
  static constexpr double kXOff[8][3] = {{0.0, -0.5, -1.0}, {0.2, -0.3, -0.8}, {1.0, 0.5, 0.0},   {0.8, 0.3, -0.2},
                                         {1.0, 0.5, 0.0},   {0.2, -0.3, -0.8}, {0.0, -0.5, -1.0}, {0.8, 0.3, -0.2}};
  static constexpr double kYOff[8][3] = {{0.8, 0.3, -0.2}, {0.0, -0.5, -1.0}, {0.2, -0.3, -0.8}, {1.0, 0.5, 0.0},
                                         {0.8, 0.3, -0.2}, {1.0, 0.5, 0.0},   {0.2, -0.3, -0.8}, {0.0, -0.5, -1.0}};
  // The text matrix's a b c d per orientation code: quarter turns for 0..3, mirrored forms for
  // 4..7.
  static constexpr int kMatrix[8][4] = {{1, 0, 0, 1},  {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0},
                                        {-1, 0, 0, 1}, {0, 1, 1, 0},  {1, 0, 0, -1},  {0, -1, -1, 0}};
  // With overprint on, each pass does not knock out the colours printed by the others at the same
  // spot.
  writer.SetOverprint(true);
  const std::vector<Piece> pieces = SplitSegments(text);
  const int e = std::clamp(transform.GetOrientationCode(), 0, 7);
  const int h = Clamp3(hAlign), v = Clamp3(vAlign);
  // Every pass prints as many characters: the markers are not among them.
  const double chars = static_cast<double>(text.size() - std::count(text.begin(), text.end(), kSegmentMarker));
  // Courier advances 0.6 em per character, so 5 characters at 10 points span 30 points; odd codes
  // stand the text on end, so the extents swap.
  const double width = size * chars * 0.6;
  const double extentX = e % 2 == 0 ? width : size;
  const double extentY = e % 2 == 0 ? size : width;
  const double px = x * kPointsPerMillimetre + extentX * kXOff[e][h];
  // Layout y runs down from the top and PDF y runs up, hence the subtraction. With code 0 and
  // vAlign 0, a 10-point line has its baseline 8 points below the anchor.
  const double py = writer.PageHeight() - (y * kPointsPerMillimetre + extentY * kYOff[e][v]);
  const std::string head = "BT /Courier " + common::FormatFixed(size, 2) + " Tf " +
                           common::FormatInt(kMatrix[e][0]) + " " + common::FormatInt(kMatrix[e][1]) + " " +
                           common::FormatInt(kMatrix[e][2]) + " " + common::FormatInt(kMatrix[e][3]) + " " +
                           common::FormatFixed(px, 2) + " " + common::FormatFixed(py, 2) + " Tm (";
  auto pass = [&](const std::string* name) {
    PdfSetColor(writer, name);
    Put(writer, head + PassText(pieces, name) + ") Tj ET ");
  };
  // A single pass with a null name prints every segment.
  if (names.empty()) {
    pass(nullptr);
  } else {
    for (const std::string& name : names) pass(&name);
  }
  writer.SetOverprint(false);
}

CTextMarkElement::CTextMarkElement(CPageLayoutSet* owner, int id, double x, double y, int code, std::string text,
                                   double fontSize, int hAlign, int vAlign, int group, int locked,
                                   std::vector<std::string> names)
    : CMarkElement(owner, id, x, y, group, locked, std::move(names)),
      text(std::move(text)),
      fontSize(fontSize),
      hAlign(hAlign),
      vAlign(vAlign) {
  // The box is measured from the raw text, variables and markers included, at 0.6 of the height
  // per character, in millimetres.
  sourceHeight_ = fontSize * kMillimetresPerPoint;
  sourceWidth_ = sourceHeight_ * static_cast<double>(this->text.size()) * 0.6;
  // Codes outside 0..7 fall back to 0. The code splits into quarter turns (c % 4) and a flag for
  // the mirrored codes 4..7.
  const int c = (code >= 0 && code <= 7) ? code : 0;
  transform_.Set(c % 4, c >= 4 ? 1 : 0, 0, 1.0, 1.0, 0);
  CommitTransform();
  UpdateBoxes();
}

ElementRef CTextMarkElement::Clone(int newId) const {
  return ElementRef(new CTextMarkElement(owner_, newId, x_, y_, transform_.GetOrientationCode(), text, fontSize,
                                         hAlign, vAlign, group, locked, separationNames));
}

std::string CTextMarkElement::GetSourceName(int) const { return "Text Mark"; }

void CTextMarkElement::MirrorX(const DRect& frame) {
  CLayoutElement::MirrorX(frame);
  // 2 - h swaps left and right and keeps centre.
  hAlign = 2 - hAlign;
}

void CTextMarkElement::MirrorY(const DRect& frame) {
  CLayoutElement::MirrorY(frame);
  vAlign = 2 - vAlign;
}

void CTextMarkElement::Rotate(int code) {
  // Turns reads the orientation before CLayoutElement::Rotate changes it. One turn maps (h, v) =
  // (0, 0) to (2, 0), and two turns map it to (2, 2).
  const int h = hAlign, v = vAlign;
  switch (Turns(code, transform_.orientation)) {
    case 1: hAlign = 2 - v, vAlign = h; break;
    case 2: hAlign = 2 - h, vAlign = 2 - v; break;
    case 3: hAlign = v, vAlign = 2 - h; break;
    default: break;
  }
  CLayoutElement::Rotate(code);
}

void CTextMarkElement::Draw(const ViewMapper& mapper, DrawingContext& dc, ScreenBuffer&, const IRect&,
                            std::span<int>) {
  if (IsUnavailable()) return;
  IRect box;
  GetDeviceBox(kBoundsBox, box, mapper);
  dc.FillRect(mapper.ConvertRect(box, ViewMapper::kLayout, ViewMapper::kClient), selected ? kWhiteRgb : kBlackRgb);
}

void CTextMarkElement::DrawLabel(const ViewMapper& mapper, DrawingContext& dc) const {
  if (IsUnavailable()) return;
  IRect box;
  GetDeviceBox(kBoundsBox, box, mapper);
  const Rgb before = dc.SetTextColor(kBlackRgb);
  dc.MarkTextOut(mapper.ConvertRect(box, ViewMapper::kLayout, ViewMapper::kClient), transform_.GetOrientationCode() % 4,
                 text);
  dc.SetTextColor(before);
}

std::string CTextMarkElement::ExpandVariables() const {
  std::string out;
  auto colors = [&] {
    CPlateColor plates;
    // Blanks as long as each other plate's name keep $color lined up on every plate. Composite
    // layouts wrap each name in markers for PdfMarkText to resolve per pass. Other layouts add
    // nothing.
    if (IsSeparated()) {
      GetPlateColors(plates, true, true);
      for (const std::string& n : plates.names) {
        if (EqualNamesNoCase(n, plateName)) out += n;
        else out.append(n.size(), ' ');
      }
    } else if (IsComposite()) {
      GetPlateColors(plates, false, true);
      for (const std::string& n : plates.names) out += kSegmentMarker + n + kSegmentMarker;
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view rest = std::string_view(text).substr(i);
    // Matches are case-sensitive prefixes, so "$jobs" expands $job and keeps the s. Unknown words
    // after '$' are copied unchanged.
    auto starts = [&](std::string_view word) { return rest.size() > word.size() && rest.substr(1, word.size()) == word; };
    if (text[i] != '$') {
      out += text[i++];
    } else if (starts("sheet")) {
      if (layout_) out += layout_->name;
      i += 6;
    } else if (starts("job")) {
      if (owner_) out += owner_->fileName;
      i += 4;
    } else if (starts("color")) {
      colors();
      i += 6;
    } else if (starts("date")) {
      out += FormatNow("%x");
      i += 5;
    } else if (starts("time")) {
      out += FormatNow("%X");
      i += 5;
    } else {
      out += text[i++];
    }
  }
  return out;
}

void CTextMarkElement::WritePdf(CSheetPageWriter& writer) const {
  const std::string expanded = ExpandVariables();
  PdfSave(writer);
  PdfSolidDash(writer);
  DRect box = DRect::Empty();
  GetBox(kBoundsBox, box);
  // hAlign 0 takes x0, 1 takes the midpoint and 2 takes x1; vAlign works the same way on y.
  const double ax = hAlign <= 0 ? box.x0 : hAlign == 1 ? (box.x0 + box.x1) / 2 : box.x1;
  const double ay = vAlign <= 0 ? box.y0 : vAlign == 1 ? (box.y0 + box.y1) / 2 : box.y1;
  // Composite layouts get a pass for every plate colour instead of the separation names.
  std::vector<std::string> colors = separationNames;
  if (IsComposite()) {
    CPlateColor all;
    GetPlateColors(all, false, true);
    colors = all.names;
  }
  PdfMarkText(writer, colors, ax, ay, fontSize, expanded, hAlign, vAlign, transform_);
  PdfRestore(writer);
}

void CTextMarkElement::Write(std::string& out, int indent) const {
  const std::string ind = Indent(indent);
  KeywordLine line;
  // The fields follow the order Read takes them: hAlign, vAlign, orientation code, font size,
  // text.
  line.Text(ind)
      .Text("BeginElement MRK_TEXT ")
      .Int(hAlign)
      .Text(" ")
      .Int(vAlign)
      .Text(" ")
      .Int(transform_.GetOrientationCode())
      .Text(" ")
      .Length(fontSize, 2)
      .Text(" ");
  // Line breaks cannot stand raw in a one-line record: those go in octal.
  if (text.find_first_of("\r\n") == std::string::npos) line.Escaped(text);
  else line.Quoted(text);
  line.WriteTo(out);
  WriteCommon(out, indent);
  KeywordLine().Text(ind).Text("EndElement").WriteTo(out);
}

ElementRef CTextMarkElement::Read(CPageLayoutSet* owner, CKeywordReader& reader) {
  const int h = reader.ReadInt();
  const int v = reader.ReadInt();
  const int code = reader.ReadInt();
  const double size = reader.ReadLength();
  const std::string text = UnescapeKeywordString(reader.ReadString(), true);
  CommonValues common;
  if (!ReadCommon(reader, common)) return nullptr;
  // The element gets a fresh id from NextUniqueId; a failed common part returns null.
  return ElementRef(new CTextMarkElement(owner, static_cast<int>(NextUniqueId()), common.x, common.y, code, text,
                                         size, h, v, common.group, common.locked, std::move(common.names)));
}

}  // namespace tessel
