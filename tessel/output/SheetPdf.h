// Sheet PDF files: one output document receives a page per layout or per
// plate of a layout. CreateOutputPdf starts the file with its /Info; one
// output::CSheetPageWriter builds each page (the model's layouts drive it
// through the abstract tessel::CSheetPageWriter); SaveOutputPdf writes it.
//
// State that spans pages (catalog, page tree, the current separation group
// and its array) lives in the PDFIO document's own slots, so any number of
// writers can follow one another on one document.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "pdfio/Document.h"
#include "tessel/model/SheetPageWriter.h"
#include "tessel/output/ContentTranslator.h"
#include "tessel/output/PlateInk.h"
#include "tessel/output/ResourceNames.h"

namespace tessel::output {

// Creates the output file at `path` with its information dictionary; null
// when the file cannot be created. Nothing reaches the disk before a save.
PDFIO::Document* CreateOutputPdf(const char* path);

// Writes the document to its file, destroys it, nulls `document` and
// clears the PDFIO operand stack. `progress` may cancel (returns 0): the
// file is then left as it was before. True when the file was written.
// PDFIO errors reach the caller after the document has been destroyed;
// a failed save leaves no file either.
bool SaveOutputPdf(PDFIO::Document*& document, PDFIO::SaveProgressCallback progress = {});

// The text of a PDFIO error from creating or saving an output file: the
// system's reason for a failed write ("No space left on device") where
// there is one, else the error's own short text.
std::string OutputErrorText(PDFIO_ERROR_CODE code);
// Why CreateOutputPdf returned null: the system's reason, or "cannot make
// a file in its folder".
std::string CreateFailureText();

// A page side may be at most 14,400 units long. A larger sheet is written
// with /UserUnit (PDF 1.6): its page is measured in units of 2, 5, 10 or 20
// points, the smallest that holds it. Sheets are written up to 100 m on a
// side, more than any press or roll takes and less than what PDF readers
// and RIPs can lay out (Ghostscript refuses pages past about 185 m).
inline constexpr double kMaxPageUnits = 14400;
inline constexpr double kMaxSheetPoints = 100000 / 25.4 * 72;
// The unit of a sheet `width` x `height` points: 1 when it needs none.
// Raises PDFIO_ERR_LIMIT for a sheet larger than kMaxSheetPoints.
double SheetUserUnit(double width, double height);

// PDF literal-string escaping of a NUL-terminated text into `dst`, which
// must hold four bytes per source byte plus one. Returns `dst`.
char* EscapePdfString(const char* src, char* dst);

// The login name of the current user ("" when none is known).
std::string LoginName();

// Text for a PDF text string: ASCII stays as it is; anything else becomes
// UTF-16BE with a byte-order mark (the input is UTF-8).
std::string PdfTextString(const std::string& utf8);

// One page of a sheet PDF, written over a PDFIO document.
class CSheetPageWriter : public tessel::CSheetPageWriter {
public:
  CSheetPageWriter();
  ~CSheetPageWriter() override;

  void BeginPage(PDFIO::Document* document, double width, double height, int sheet, const char* plate) override;
  void EndPage() override;
  double PageHeight() const override { return height_; }
  PDFIO::Stream& Content() override;
  void SetOverprint(bool on) override;
  void SetSeparationColor(const char* colorant, const double cmyk[4]) override;
  // Draws a work-file page (see the base class): its content is translated
  // into the sheet's content between "q" and "Q" under the placement's
  // matrix, clipped to its box over a white knock-out, with its resources
  // merged, its halftones rebuilt from `screens` and, for a negative, its
  // transfer functions inverted. A plate with an ink is drawn in that
  // ink, overprinting what lies below (PlateInk.h). A singular offset
  // matrix raises PDFIO_ERR_INVALID before anything is written; so does
  // damage in what the save copies of the page's resources (a reference
  // loop, an object that does not parse: Document::CheckImport), which
  // is checked once per object in the document.
  void PlacePage(PDFIO::Object page, const CPagePlacement& placement, double x, double y, const double box[4],
                 CScreenBlock* screens) override;

  // The catalog and page tree root, made when the document has none; the
  // root's /Kids.
  PDFIO::Object EnsurePageTree();
  // The first name prefix1, prefix2, ... that the page's resource
  // `category` does not hold.
  PDFIO::Object AddResourceName(const char* category, const char* prefix);
  // Installs the halftone of `block` (with `transfer`, null for none) as a
  // new graphics state htN of the page and selects it ("/htN gs ").
  void SetScreens(const CScreenBlock* block, const PDFIO::Object& transfer);

  RenameMap& GetRenameMap() { return renameMap_; }
  // The page's resource dictionary (direct).
  PDFIO::Object& Resources() { return resources_; }

private:
  void AddPageLabel(int index, int sheet, const char* plate);
  // The page's name of the /Separation colour space of `colorant` with
  // `cmyk` at full tint, added when the page has none; its object's
  // reference into `reference`, when given.
  PDFIO::Name* SeparationSpace(const char* colorant, const double cmyk[4], PDFIO::Object* reference);
  // Enters `value` under the free `name` in the page's resource
  // dictionary `category`, made when it is missing.
  void AddResource(const char* category, PDFIO::Name* name, const PDFIO::Object& value);

  struct StoredSpace {
    PDFIO::Object space;      // the array, held so that its identity stays ours
    PDFIO::Object reference;  // where the document stores it
  };

  PDFIO::Document* document_ = nullptr;
  double width_ = 0;
  double height_ = 0;
  std::unique_ptr<PDFIO::MemoryStream> content_;
  PDFIO::Object contentsReference_, pageReference_, page_, resources_;
  PDFIO::Object pagesReference_, pages_;
  PDFIO::Object inversionReference_;
  RenameMap renameMap_;
  ResourceNames names_;  // the names resources_ holds
  // Colour spaces of marks by CMYK value and colorant: the objects written,
  // and the page's names for them (valid while its colour-space dictionary
  // is pageSpacesDict_).
  std::unordered_map<std::string, StoredSpace> storedSpaces_;
  std::unordered_map<std::string, PDFIO::Name*> pageSpaces_;
  PDFIO::Object pageSpacesDict_;
  // The ink copies of plates' images this page holds.
  InkImageCopies inkImages_;
};

}  // namespace tessel::output
