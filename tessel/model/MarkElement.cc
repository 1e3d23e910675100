/*
 * Implements the part shared by all printer's marks. It decides which colours a mark shows, and on
 * which plate, from the layout's colour record and the mark's own separation names. It writes and
 * reads the POS, GRP, LOCKED and SEPCOLORS lines that every mark record carries. It also emits the
 * content-stream fragments that mark kinds draw with. The drawing helpers take millimetres with y
 * downward and write points with y upward against the writer's page height. PerPass repeats a
 * figure once per separation name, or once in registration colour when there are none.
 */
#include "tessel/model/MarkElement.h"

#include <algorithm>

#include "common/Numbers.h"
#include "pdfio/Stream.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PlateColor.h"
#include "tessel/model/Screen.h"
#include "tessel/model/SheetPageWriter.h"

namespace tessel {

namespace {

// Indent caps its result at 99 spaces, and a negative indent gives no spaces.
constexpr int kMaxIndent = 99;

// Appends the text's bytes unchanged to the page's content stream. No separator is added, so each
// fragment written here carries its own trailing space or line break.
void Put(CSheetPageWriter& writer, std::string_view text) {
  writer.Content().Write(text.data(), static_cast<std::int64_t>(text.size()));
}

// Every coordinate, width and tint written to the content stream goes through this one formatting
// call with precision 3.
std::string Num(double value) { return common::FormatFixed(value, 3); }

}  // namespace

CMarkElement::CMarkElement(CPageLayoutSet* owner, int id, double x, double y, int group, int locked,
                           std::vector<std::string> names)
    : CLayoutElement(owner, id), separationNames(std::move(names)) {
  this->id = id;
  x_ = x;
  y_ = y;
  this->group = group;
  this->locked = locked;
}

CMarkElement::~CMarkElement() = default;

void CMarkElement::LayoutColor(CPlateColor& out, bool useAliases, bool composite) const {
  // A mark that lies on no layout gets a default-constructed record, so every colour question is
  // answered from an empty record.
  if (layout_) {
    layout_->GetPlateColor(out, useAliases, composite);
  } else {
    out = CPlateColor();
  }
}

// IsSeparated and IsComposite both read the all-colours record (third argument true) without
// aliases, and only its kind matters.
int CMarkElement::IsSeparated() const {
  CPlateColor all;
  LayoutColor(all, false, true);
  return all.kind == CPlateColor::kPlateList;
}

int CMarkElement::IsComposite() const {
  CPlateColor all;
  LayoutColor(all, false, true);
  return all.kind == CPlateColor::kSeparationList;
}

int CMarkElement::GetPlateColors(CPlateColor& out, bool useAliases, bool ignorePlateName) const {
  CPlateColor layoutColor;
  LayoutColor(layoutColor, useAliases, ignorePlateName);
  out.Clear();
  const std::string& plate = plateName;
  // anyPlate means there is no plate to match: either none is set or the caller ignores it. With
  // names, the mark's own list stands in for the layout's record in every branch below.
  const bool anyPlate = plate.empty() || ignorePlateName;
  const bool withNames = !separationNames.empty();

  switch (layoutColor.kind) {
    case CPlateColor::kPlateList:
    case CPlateColor::kSeparationList:
      // On a list layout the names form a list of the same kind, trimmed by KeepCommonNames
      // against the layout's record. With any plate, the result counts as shown only while some
      // name is left.
      if (withNames) {
        if (layoutColor.kind == CPlateColor::kPlateList) {
          out.SetPlateList(separationNames);
        } else {
          out.SetSeparationList(separationNames);
        }
        out.KeepCommonNames(layoutColor);
        if (anyPlate) return out.names.empty() ? 0 : 1;
        return out.SelectPlate(plate);
      }
      out = layoutColor;
      return anyPlate ? 1 : out.SelectPlate(plate);
    // A mixed layout is treated as black. With names, the mark shows only through a name matching
    // black, and a set plate must itself be black, compared case-insensitively. Without names and
    // with any plate, the result is the single name black.
    case CPlateColor::kMixed:
      if (withNames) {
        out.SetPlateList(separationNames);
        if (anyPlate) return out.SelectPlate("black");
        return EqualNamesNoCase(plate, "black") && out.SelectPlate("black") ? 1 : 0;
      }
      if (anyPlate) {
        out.SetName("black");
        return 1;
      }
      out = layoutColor;
      return out.SelectPlate(plate);
    // Any other kind, such as a single colour: with names, the layout's one name plays the role
    // that black plays in the mixed case. Without names, the record passes through as it does for
    // lists.
    default:
      if (withNames) {
        const std::string single = layoutColor.name;
        out.SetPlateList(separationNames);
        if (anyPlate) return out.SelectPlate(single);
        return EqualNamesNoCase(plate, single) && out.SelectPlate(single) ? 1 : 0;
      }
      out = layoutColor;
      return anyPlate ? 1 : out.SelectPlate(plate);
  }
}

int CMarkElement::IsUnavailable() const {
  // Only a mark that names its own colours and is asked about a particular plate can be missing
  // from it. The check goes through the layout's aliases.
  if (plateName.empty() || separationNames.empty()) return 0;
  CPlateColor out;
  return GetPlateColors(out, true, false) == 0 ? 1 : 0;
}

// Only a composite layout turns the names into output colours. Otherwise the empty result makes
// the drawing helpers use registration colour.
std::vector<std::string> CMarkElement::OutputColors() const {
  if (IsComposite() && !separationNames.empty()) return separationNames;
  return {};
}

// Example: code 6 with orientation 3 gives ((6 - 4 - 3) % 4 + 4) % 4 = (-1 + 4) % 4 = 3 quarter
// turns. The double modulo keeps the result in 0..3 when the orientation is past the target.
int CMarkElement::QuarterTurns(int code) const {
  if (code >= 1 && code <= 3) return code;
  if (code >= 4 && code <= 7) return ((code - 4 - transform_.orientation) % 4 + 4) % 4;
  return 0;
}

std::string CMarkElement::Indent(int indent) { return std::string(std::clamp(indent, 0, kMaxIndent), ' '); }

// Each optional line is written only when its value differs from what ReadCommon starts from, so a
// mark read back gets the same values.
void CMarkElement::WriteCommon(std::string& out, int indent) const {
  const std::string ind = Indent(indent);
  KeywordLine().Text(ind).Text("  POS ").Length(x_).Text(" ").Length(y_).WriteTo(out);
  if (group != 0) KeywordLine().Text(ind).Text("  GRP ").Int(group).WriteTo(out);
  if (locked) KeywordLine().Text(ind).Text("  LOCKED").WriteTo(out);
  // SEPCOLORS is always written, even for an empty list as a bare count of 0, so the reader never
  // has to guess the list.
  std::string line = KeywordLine()
                         .Text(ind)
                         .Text("  SEPCOLORS ")
                         .Int(static_cast<std::int64_t>(separationNames.size()))
                         .Text(" ")
                         .str();
  for (std::size_t i = 0; i < separationNames.size(); ++i) {
    const std::string& name = separationNames[i];
    // A name with a double quote or a line break cannot stand in quotes;
    // it goes in parentheses so that the record still reads back.
    const std::string token = name.find_first_of("\"\r\n") == std::string::npos
                                  ? "\"" + EscapeKeywordString(name) + "\""
                                  : QuoteKeywordText(name);
    // The first name always goes on the SEPCOLORS line, however long it is. Only later names can
    // move to a continuation line, which starts with the indent plus four spaces.
    if (i) {
      // The names are read across line ends: a long list goes on
      // continuation lines rather than past what the reader keeps.
      if (line.size() + 1 + token.size() > CKeywordReader::kMaxLine) {
        WriteKeywordText(out, line, true);
        line = ind + "    ";
      } else {
        line += ' ';
      }
    }
    line += token;
  }
  // Flushes what remains: the last names, or the bare count line when there are no names.
  WriteKeywordText(out, line, true);
}

// Reads keyword after keyword. It returns true at EndElement and false at the first keyword it
// does not know, leaving that keyword for the caller to report. A repeated POS or GRP overwrites
// the earlier value, while a repeated SEPCOLORS appends to the names already read.
bool CMarkElement::ReadCommon(CKeywordReader& reader, CommonValues& values) {
  for (;;) {
    const std::string word = reader.ReadKeyword();
    if (EqualNamesNoCase(word, "EndElement")) return true;
    if (EqualNamesNoCase(word, "POS")) {
      values.x = reader.ReadLength();
      values.y = reader.ReadLength();
    } else if (EqualNamesNoCase(word, "GRP")) {
      values.group = reader.ReadInt();
    } else if (EqualNamesNoCase(word, "LOCKED")) {
      values.locked = 1;
    } else if (EqualNamesNoCase(word, "SEPCOLORS")) {
      const int count = reader.ReadInt();
      // A negative count is damage; a count of zero reads no names.
      if (count < 0) throw KeywordSyntaxError(reader.LineNumber());
      // Each name is read before it is stored: a count beyond the names
      // present fails at the first missing one and reserves nothing.
      for (int i = 0; i < count; ++i) values.names.push_back(UnescapeKeywordString(reader.ReadString(), true));
    } else {
      return false;
    }
  }
}

// ---- Primitives ----

void PdfSave(CSheetPageWriter& writer) { Put(writer, "q "); }
// Closes the graphics state that a PdfSave opened; q and Q must balance within the stream.
void PdfRestore(CSheetPageWriter& writer) { Put(writer, "Q\r\n"); }
// An empty dash array returns strokes to solid lines after PdfDash.
void PdfSolidDash(CSheetPageWriter& writer) { Put(writer, "[] 0 d "); }

void PdfDash(CSheetPageWriter& writer, double width) {
  // Example: a width of 0.2 mm gives a 2 mm dash and a 0.6 mm gap, both written in points.
  Put(writer, "[" + Num(10 * width * kPointsPerMillimetre) + " " + Num(3 * width * kPointsPerMillimetre) + "] 0 d ");
}

void PdfLineWidth(CSheetPageWriter& writer, double width) {
  Put(writer, Num(width * kPointsPerMillimetre) + " w ");
}

void PdfSetColor(CSheetPageWriter& writer, const std::string* name) {
  // A null name selects the writer's registration colour, which is what a mark without names draws
  // in.
  if (!name) {
    writer.SetRegistrationColor();
    return;
  }
  const std::array<double, 4> cmyk = writer.PlateInk(*name);
  writer.SetSeparationColor(name->c_str(), cmyk.data());
}

namespace {

// Runs `figure` once per name after selecting its colour, or once in the
// registration colour without names.
template <class Figure>
void PerPass(CSheetPageWriter& writer, const std::vector<std::string>& names, double tint, Figure figure) {
  // Each pass selects a colour and then sets its tint with SC, so the same tint applies in every
  // pass's colour. The figure is stroked once per pass, which stacks one copy on each separation.
  auto pass = [&](const std::string* name) {
    PdfSetColor(writer, name);
    Put(writer, Num(tint) + " SC ");
    figure();
  };
  if (names.empty()) {
    pass(nullptr);
    return;
  }
  for (const std::string& name : names) pass(&name);
}

std::string Point(double x, double y) { return Num(x) + " " + Num(y); }

}  // namespace

void PdfMarkLine(CSheetPageWriter& writer, const std::vector<std::string>& names, double tint, double width,
                 double x1, double y1, double x2, double y2) {
  // A width of zero or less leaves the stream's current line width in force.
  if (width > 0) PdfLineWidth(writer, width);
  const double k = kPointsPerMillimetre;
  const double h = writer.PageHeight();
  // Example: with a page height of 841.89 pt, y1 = 10 mm becomes about 841.89 - 28.35 = 813.54 pt,
  // turning the layout's downward y into PDF's upward y. The path is formatted once and then
  // repeated for each pass.
  const std::string path = Point(x1 * k, h - y1 * k) + " m " + Point(x2 * k, h - y2 * k) + " l s ";
  PerPass(writer, names, tint, [&] { Put(writer, path); });
}

void PdfMarkCircle(CSheetPageWriter& writer, const std::vector<std::string>& names, double tint, double width,
                   double cx, double cy, double r) {
  if (width > 0) PdfLineWidth(writer, width);
  const double k = kPointsPerMillimetre;
  const double h = writer.PageHeight();
  // 0.5523 is the usual control-point distance, as a fraction of the radius, for drawing a quarter
  // circle as one cubic Bézier curve.
  const double c = cx * k, d = cy * k, q = r * k, kq = 0.5523 * q;
  auto curve = [&](double ax, double ay, double bx, double by, double ex, double ey) {
    return Point(ax, h - ay) + " " + Point(bx, h - by) + " " + Point(ex, h - ey) + " c ";
  };
  // The path starts at the rightmost point and runs through four quarter arcs back to it. In
  // layout terms the first arc goes to (cx, cy + r), which lies below the centre because y grows
  // downward there.
  const std::string path = Point(c + q, h - d) + " m " + curve(c + q, d + kq, c + kq, d + q, c, d + q) +
                           curve(c - kq, d + q, c - q, d + kq, c - q, d) +
                           curve(c - q, d - kq, c - kq, d - q, c, d - q) +
                           curve(c + kq, d - q, c + q, d - kq, c + q, d) + "s ";
  PerPass(writer, names, tint, [&] { Put(writer, path); });
}

}  // namespace tessel
