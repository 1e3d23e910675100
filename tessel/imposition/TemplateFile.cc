/*
 * Reads and writes imposition templates as keyword text. The layout is a header of records, then
 * the signature list, each signature with its sheets, and each sheet with its header, marks and
 * one PageData line per cell, followed by an optional signature tree. Every record keyword is
 * followed by a version 1, and numbers pass through the same two-decimal formatting both ways, so
 * values survive a round trip. Reading checks values, turns setter refusals into a failure at the
 * current line, and clears the template on any failure. Export writes the whole text atomically,
 * and import hands back a new template only when it loaded.
 */
#include "tessel/imposition/TemplateFile.h"

#include <strings.h>

#include <cmath>

#include "common/Numbers.h"
#include "platform/AtomicFile.h"
#include "tessel/imposition/KeywordFileLoad.h"
#include "tessel/imposition/MarkList.h"
#include "tessel/imposition/MarkRecord.h"
#include "tessel/imposition/SignatureTree.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"

namespace tessel {

namespace {

// ---- reading ----

void Expect(CKeywordReader& reader, const char* keyword) {
  // Keywords compare case-insensitively; any other keyword fails the read at its line.
  if (strcasecmp(reader.ReadKeyword().c_str(), keyword) != 0) reader.Fail();
}

// Every record's "1" after its keyword (a new field: see
// "a field to a saved format" in docs/DEVELOPING.md).
void ExpectRecord(CKeywordReader& reader, const char* keyword) {
  Expect(reader, keyword);
  ReadRecordVersion(reader);
}

// A two-decimal value, rounded to what the writer makes of it, so that a
// value that was read checks and writes exactly as it reads back.
double ReadFixed(CKeywordReader& reader) {
  const double value = ReadRecordNumber(reader);
  // Formatting and parsing again gives the value the writer would print. A parse that fails yields
  // 0.
  return common::ParseDouble(common::FormatFixed(value, 2)).value_or(0.0);
}

// A size or gutter: also no further than 100 m from 0, as a layout
// document's lengths. (The positioning values are not lengths alone: they
// may hold two margins packed into one number.)
double ReadFixedLength(CKeywordReader& reader) {
  const double value = ReadFixed(reader);
  // The negated test also fails NaN, which every comparison rejects.
  if (!(std::abs(value) <= CKeywordReader::kMaxLength)) reader.Fail();
  return value;
}

unsigned ReadWord(CKeywordReader& reader) {
  // Truncates toward zero first, so 7.9 reads as 7. NaN or anything outside 0..4294967295 fails.
  const double value = std::trunc(reader.ReadNumber());
  if (!(value >= 0 && value <= 4294967295.0)) reader.Fail();
  return static_cast<unsigned>(value);
}

// A value the template's setters refuse is a fault of the file at the line
// it came from.
template <typename Apply>
void Checked(CKeywordReader& reader, Apply&& apply) {
  try {
    // Only std::invalid_argument becomes a reader failure; other exceptions pass through.
    apply();
  } catch (const std::invalid_argument&) {
    reader.Fail();
  }
}

// ---- writing ----

void Line(std::string& out, std::string_view text) { WriteKeywordText(out, text, true); }

std::string Fixed(double value) { return common::FormatFixed(value, 2); }

// The pair of ReadFixedLength: a save fails rather than write a size or
// gutter the reader refuses.
std::string FixedLength(double value) { return KeywordLine().Length(value, 2).str(); }

void WriteGutters(std::string& out, const char* keyword, const std::vector<double>& gutters) {
  // A wide grid's gutters continue on further lines rather than grow past
  // what the reader keeps of a line.
  MarkRecordWriter line(out);
  line.Text(keyword).Text(" 1 ");
  // Each gutter is one list piece with its trailing space; the mark record writer decides where
  // lines break.
  for (double value : gutters) line.ListPiece(FixedLength(value) + " ");
  line.End();
}

void ReadGutters(CKeywordReader& reader, const char* keyword, int gaps, std::vector<double>& gutters) {
  ExpectRecord(reader, keyword);
  // Two values per gap: 3 gaps read 6 values.
  gutters.resize(std::size_t(2) * std::size_t(gaps));
  for (double& value : gutters) value = ReadFixedLength(reader);
}

std::string WrittenName(const std::string& name) {
  std::string token = QuoteKeywordText(name);
  // The limit is on the quoted token, delimiters included; Signature::Read allows two bytes less
  // for the text. The error shows only the first 40 bytes of the name.
  if (token.size() > kMaxSignatureNameBytes)
    throw ImpositionValueError("signature name", name.substr(0, 40) + "...",
                               "a name must fit on one line of a template file");
  return token;
}

}  // namespace

// ---- sheet ----

void TemplateSheet::Write(std::string& out) const {
  Line(out, "BeginSheetHeader");
  KeywordLine().Text("WorkStyle 1 ").Int(workStyle_).WriteTo(out);
  KeywordLine().Text("SheetSize 1 ").Text(FixedLength(width_)).Text(" ").Text(FixedLength(height_)).WriteTo(out);
  KeywordLine().Text("PageDimensions 1 ").Int(rows_).Text(" ").Int(columns_).WriteTo(out);
  KeywordLine().Text("AutoBackPosition 1 ").Int(autoBackPosition_[0]).Text(" ").Int(autoBackPosition_[1]).WriteTo(out);
  KeywordLine().Text("AutoBackMargins 1 ").Int(autoBackMargins_[0]).Text(" ").Int(autoBackMargins_[1]).WriteTo(out);
  const auto writePositioning = [&](const char* keyword, const SidePositioning& p) {
    KeywordLine()
        .Text(keyword)
        .Text(" 1 ")
        .Int(p.horizontalWord)
        .Text(" ")
        .Text(Fixed(p.horizontalValue))
        .Text(" ")
        .Int(p.verticalWord)
        .Text(" ")
        .Text(Fixed(p.verticalValue))
        .WriteTo(out);
  };
  writePositioning("FrontPositioning", positioning_[0]);
  // A single-sided sheet writes no BackPositioning line, and Read skips it on the same test.
  if (workStyle_ != kSingleSided) writePositioning("BackPositioning", positioning_[1]);
  KeywordLine()
      .Text("InitialGutterValues 1 ")
      .Text(FixedLength(initialColumnGutter_))
      .Text(" ")
      .Text(FixedLength(initialRowGutter_))
      .WriteTo(out);
  WriteGutters(out, "XGutterValues", columnGutters_);
  WriteGutters(out, "YGutterValues", rowGutters_);
  WriteMarkList(out, marks_);
  Line(out, "EndSheetHeader");
  const bool twoSided = workStyle_ != kSingleSided;
  for (const PageCell& cell : cells_) {
    KeywordLine line;
    // One line per cell, in cell order: the front's number and rotation, then the back's on
    // two-sided sheets.
    line.Text("PageData 1 ").Int(cell.number_[0]).Text(" ").Int(cell.rotation_[0]);
    if (twoSided) line.Text(" ").Int(cell.number_[1]).Text(" ").Int(cell.rotation_[1]);
    line.WriteTo(out);
  }
}

void TemplateSheet::Read(CKeywordReader& reader) {
  // Both apply flags start false for a read sheet, and SetInitialGutters below passes false for
  // both as well.
  applyInitialColumnGutter_ = false;
  applyInitialRowGutter_ = false;
  Expect(reader, "BeginSheetHeader");
  ExpectRecord(reader, "WorkStyle");
  const int style = reader.ReadInt();
  // The style is handed on with the dimensions below. The later workStyle_ tests and CellCount
  // read what those setters left, so this order must stay.
  Checked(reader, [&] { CheckWorkStyle(style); });
  ExpectRecord(reader, "SheetSize");
  const double width = ReadFixedLength(reader);
  const double height = ReadFixedLength(reader);
  Checked(reader, [&] { SetStoredSize(width, height); });
  ExpectRecord(reader, "PageDimensions");
  const int rows = reader.ReadInt();
  const int columns = reader.ReadInt();
  Checked(reader, [&] {
    SetPendingDimensions(style, rows, columns);
    ApplyDimensions(true);
  });

  std::array<int, 2> backPosition{}, backMargins{};
  ExpectRecord(reader, "AutoBackPosition");
  for (int& flag : backPosition) flag = reader.ReadInt();
  ExpectRecord(reader, "AutoBackMargins");
  for (int& flag : backMargins) flag = reader.ReadInt();
  SetAutoBackFlags(backPosition, backMargins);
  const auto readPositioning = [&](const char* keyword, int side) {
    ExpectRecord(reader, keyword);
    SidePositioning p;
    p.horizontalWord = ReadWord(reader);
    p.horizontalValue = ReadFixed(reader);
    p.verticalWord = ReadWord(reader);
    p.verticalValue = ReadFixed(reader);
    Checked(reader, [&] { SetPositioning(side, p); });
  };
  readPositioning("FrontPositioning", kFront);
  if (workStyle_ != kSingleSided) readPositioning("BackPositioning", kBack);
  ExpectRecord(reader, "InitialGutterValues");
  const double columnGutter = ReadFixedLength(reader);
  const double rowGutter = ReadFixedLength(reader);
  Checked(reader, [&] { SetInitialGutters(false, columnGutter, false, rowGutter); });
  std::vector<double> columnGutters, rowGutters;
  // The gap counts come from the grid just applied: columns_ - 1 and rows_ - 1.
  ReadGutters(reader, "XGutterValues", columns_ - 1, columnGutters);
  ReadGutters(reader, "YGutterValues", rows_ - 1, rowGutters);
  Checked(reader, [&] { SetGutterArrays(std::move(columnGutters), std::move(rowGutters)); });

  SheetMarkList marks;
  ReadMarkList(reader, marks, this);
  SetMarks(marks);
  Expect(reader, "EndSheetHeader");

  const bool twoSided = workStyle_ != kSingleSided;
  // The file must hold exactly one PageData record per cell. An extra one then fails in
  // Signature::Read, being neither EndSheetList nor BeginSheetHeader.
  for (int i = 0; i < CellCount(); ++i) {
    ExpectRecord(reader, "PageData");
    for (int side = 0; side < (twoSided ? 2 : 1); ++side) {
      const int number = reader.ReadInt();
      const int rotation = reader.ReadInt();
      // Rotation counts quarter turns, 0..3, as CellFrame maps them when drawing.
      if (rotation < 0 || rotation > 3) reader.Fail();
      SetPageNumber(i, side, number);
      cells_[std::size_t(i)].SetRotation(side, rotation);
    }
  }
  ComputeCells();
}

// ---- signature ----

void Signature::Write(std::string& out) const {
  Line(out, "BeginSignature");
  KeywordLine().Text("SignatureName ").Text(WrittenName(name_)).WriteTo(out);
  Line(out, "BeginSheetList");
  for (const auto& sheet : sheets_) sheet->Write(out);
  Line(out, "EndSheetList");
  Line(out, "EndSignature");
}

void Signature::Read(CKeywordReader& reader) {
  Expect(reader, "BeginSignature");
  Expect(reader, "SignatureName");
  // The written token adds its two delimiters.
  name_ = ReadRecordText(reader, kMaxSignatureNameBytes - 2);
  Expect(reader, "BeginSheetList");
  for (;;) {
    const std::string keyword = reader.ReadKeyword();
    if (strcasecmp(keyword.c_str(), "EndSheetList") == 0) break;
    if (strcasecmp(keyword.c_str(), "BeginSheetHeader") != 0) reader.Fail();
    // The header keyword is put back because TemplateSheet::Read expects it itself.
    reader.UngetToken();
    // The pointer frees a half-read sheet when Read throws.
    auto sheet = std::make_unique<TemplateSheet>(this);
    sheet->Read(reader);
    AddSheet(std::move(sheet));
  }
  Expect(reader, "EndSignature");
}

// ---- template ----

void ImpositionTemplate::Write(std::string& out) const {
  Line(out, "BeginTemplateHeader 1");
  KeywordLine()
      .Text("TrimPageSize 1 ")
      .Text(FixedLength(trimWidth_))
      .Text(" ")
      .Text(FixedLength(trimHeight_))
      .Text(" ")
      .Int(headPosition_)
      .WriteTo(out);
  KeywordLine().Text("PartialSigHandling 1 ").Int(partialPosition_).Text(" ").Int(partialFromFirst_).WriteTo(out);
  KeywordLine()
      .Text("BindingMethod 1 ")
      .Int(bindingMethod_)
      .Text(" ")
      .Int(nesting_)
      .Text(" ")
      .Int(nestingLimit_)
      .WriteTo(out);
  KeywordLine().Text("NextSignatureIndex 1 ").Int(nextSignatureIndex_).WriteTo(out);
  Line(out, "EndTemplateHeader 1");
  Line(out, "BeginSignatureList");
  for (const auto& signature : signatures_) signature->Write(out);
  Line(out, "EndSignatureList");
  // An empty custom tree writes no tree section, and Read accepts its absence.
  if (!customTree_.empty()) {
    Line(out, "BeginSignatureTree");
    WriteTreeNodes(out, customTree_, 0);
    Line(out, "EndSignatureTree");
  }
  Line(out, "EndTemplate");
}

void ImpositionTemplate::Read(CKeywordReader& reader) {
  try {
    ExpectRecord(reader, "BeginTemplateHeader");
    ExpectRecord(reader, "TrimPageSize");
    const double width = ReadFixedLength(reader);
    const double height = ReadFixedLength(reader);
    const int head = reader.ReadInt();
    Checked(reader, [&] { SetStoredTrimAndHead(width, height, head); });
    ExpectRecord(reader, "PartialSigHandling");
    const int position = reader.ReadInt();
    const int fromFirst = reader.ReadInt();
    SetPartialSignatureHandling(position, fromFirst != 0);
    ExpectRecord(reader, "BindingMethod");
    const int method = reader.ReadInt();
    const int nesting = reader.ReadInt();
    const int limit = reader.ReadInt();
    Checked(reader, [&] { SetBinding(method, nesting != 0, limit); });
    ExpectRecord(reader, "NextSignatureIndex");
    nextSignatureIndex_ = reader.ReadInt();
    ExpectRecord(reader, "EndTemplateHeader");
    Expect(reader, "BeginSignatureList");

    for (;;) {
      if (strcasecmp(reader.ReadKeyword().c_str(), "EndSignatureList") == 0) break;
      reader.UngetToken();
      // The reference drops a half-read signature when Read throws.
      SignatureRef signature(new Signature(this));
      signature->Read(reader);
      // Adopt runs before the signature joins the list; a throw from Read leaves the list without
      // it.
      Adopt(*signature);
      signatures_.push_back(signature);
    }

    // The tree section is optional; any other keyword is put back for the EndTemplate check.
    if (strcasecmp(reader.ReadKeyword().c_str(), "BeginSignatureTree") != 0) {
      reader.UngetToken();
    } else {
      int lastDepth = -1;
      for (;;) {
        if (strcasecmp(reader.ReadKeyword().c_str(), "EndSignatureTree") == 0) break;
        reader.UngetToken();
        ExpectRecord(reader, "TreeNode");
        const int depth = reader.ReadInt();
        const int index = reader.ReadInt();
        // Checked before AddTreeNode, so the recursive tree functions never receive a deeper tree.
        if (depth >= kMaxTreeDepth)
          reader.Fail("the signature tree is nested deeper than its limit of " + std::to_string(kMaxTreeDepth) +
                      " levels");
        // A depth may rise by at most one. The first node must be at 0, and after depth 1 may come
        // 0, 1 or 2. This keeps a last node on every level above, as AddTreeNode needs.
        if (depth < 0 || depth > lastDepth + 1) reader.Fail();
        // The index refers to the signature list just read and is stored as that signature's id.
        if (index < 0 || index >= SignatureCount()) reader.Fail();
        AddTreeNode(signatures_[std::size_t(index)]->Id(), depth);
        lastDepth = depth;
      }
    }
    Expect(reader, "EndTemplate");
  } catch (...) {
    // Any failure, from syntax or a setter, leaves the template empty before the exception goes
    // on.
    Clear();
    throw;
  }
}

// ---- files ----

void ExportTemplateFile(const std::filesystem::path& path, const ImpositionTemplate& tpl) {
  std::string text;
  tpl.Write(text);
  // The text is built in full first, so a Write that throws, such as on an over-long name, writes
  // no file.
  platform::WriteFileAtomically(path, text);
}

namespace {

std::optional<KeywordFileFailure> Import(const std::filesystem::path& path, ImpositionJobLink* job,
                                         ImpositionTemplateRef& out) {
  // Reads into a fresh template and assigns out only on success, so a failed import leaves out as
  // it was.
  ImpositionTemplateRef read(new ImpositionTemplate(job));
  auto failure = LoadKeywordFile(path, "template file",
                                 CatalogTextOr("TemplateView", 1, "Syntax error in the template file \"%s\" at line %d"),
                                 [&](CKeywordReader& reader) { read->Read(reader); });
  if (!failure) out = read;
  return failure;
}

}  // namespace

std::optional<std::string> ImportTemplateFile(const std::filesystem::path& path, ImpositionJobLink* job,
                                              ImpositionTemplateRef& out) {
  // Returns only the message; the other overload reports the whole failure to the sink.
  if (auto failure = Import(path, job, out)) return failure->message;
  return std::nullopt;
}

bool ImportTemplateFile(const std::filesystem::path& path, ImpositionJobLink* job, ImpositionTemplateRef& out,
                        UiSink& sink) {
  const auto failure = Import(path, job, out);
  if (!failure) return true;
  ReportKeywordFileFailure(path, *failure, sink);
  return false;
}

}  // namespace tessel
