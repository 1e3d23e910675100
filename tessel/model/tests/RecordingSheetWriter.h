// A sheet-page writer for tests. It keeps every call as one row
// ("BeginPage 595.275590551181 841.8897637795275 0 -", "SetOverprint 1",
// "PlacePage ...", ending " ink <name> c m y k" for a plate in its ink) and
// the page's content bytes, and, when BeginPage gets a
// document, builds a real page in it through the PDF library, so that
// outside tools (qpdf, pdfinfo, pdftoppm) can look at the saved file:
// the media box, the content stream, the fixed resources (/OPon, /OPoff,
// /Courier) and a /Separation colour space per SetSeparationColor.
// PlacePage is only recorded; copying work-file pages is the output's job.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pdfio/Object.h"
#include "pdfio/Stream.h"
#include "tessel/model/SheetPageWriter.h"

namespace tessel {

class RecordingSheetWriter : public CSheetPageWriter {
public:
  RecordingSheetWriter();
  ~RecordingSheetWriter() override;

  void BeginPage(PDFIO::Document* document, double width, double height, int sheet, const char* plate) override;
  void EndPage() override;
  double PageHeight() const override { return height_; }
  PDFIO::Stream& Content() override;
  void SetOverprint(bool on) override;
  void SetSeparationColor(const char* colorant, const double cmyk[4]) override;
  void PlacePage(PDFIO::Object page, const CPagePlacement& placement, double x, double y, const double box[4],
                 CScreenBlock* screens) override;

  const std::vector<std::string>& Rows() const { return rows_; }
  // The content written between BeginPage and EndPage.
  std::string ContentText() const;

private:
  std::vector<std::string> rows_;
  std::unique_ptr<PDFIO::MemoryStream> content_;
  std::string finishedContent_;
  PDFIO::Document* document_ = nullptr;
  double height_ = 0;
  PDFIO::Object pageRef_, page_, contentsRef_, resources_, colorSpaces_;
  int spaces_ = 0;
};

// Saves a document made with PDFIO::Document::Create and destroys it.
void SaveAndClose(PDFIO::Document*& document);

}  // namespace tessel
