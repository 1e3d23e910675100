// The layouts of a layout document as the print job sees them: each layout
// (or one plate of it) is written as a one-page sheet PDF through the sheet
// PDF writer, with the elements showing that plate only while it is written.
#pragma once

#include "tessel/output/PrintJob.h"

namespace PDFIO {
class Document;
}

namespace tessel {
class CPageLayoutSet;
}

namespace tessel::output {

class LayoutPrintSource : public PrintSource {
public:
  explicit LayoutPrintSource(CPageLayoutSet& set) : set_(set) {}

  int CurrentLayout() const override;
  int LayoutCount() const override;
  // The layout's composite colour is a list of plates.
  bool HasPlateList(int layout) const override;
  // Its plate names, without aliases.
  std::vector<std::string> UsedPlates(int layout) const override;
  double WidthMm(int layout) const override;
  double HeightMm(int layout) const override;
  // Shows `plate` on every element of the layout (empty: their own colours),
  // writes the layout as sheet `layout` of a new sheet PDF at `path`, named
  // by the plate the layout then shows when that is a single colour, and
  // gives every element the plate it had before, whatever happens. False
  // when the file could not be made or written, or the save was abandoned.
  bool WriteSheetPdf(int layout, const std::string& plate, const std::filesystem::path& path,
                     const std::function<bool(int, int)>& progress) override;

  // "PDF File": the chosen layouts as sheet PDFs in place of a printer.
  // The pages come in the order the print job prints them (a layout with
  // a list of plates, printed as separations, gives one page per print
  // colour it uses); `where` puts them all into `target` (0), one file per
  // layout (1) or one per page (2), the latter named like `target` with
  // ".<layout number>" and ".<plate>" before the extension. Every file
  // appears only once complete. Nothing is written when a work file the
  // pages place changed on disk since it was read (ChangedWorkFiles says
  // why in LastError). On failure (or nothing to write) the files
  // this call made are removed and LastError says why; `written` receives
  // the files made, in order.
  struct PdfFileOptions {
    std::vector<int> layouts;          // zero-based; negative is the current layout
    std::vector<std::string> colours;  // the print colours
    bool allTypeAsColor = false;
    int where = 0;
    std::filesystem::path target;
  };
  bool WritePdfFiles(const PdfFileOptions& options, std::vector<std::filesystem::path>& written);

  // The last write's failure, for the operator.
  std::string LastError() const override { return error_; }
  // RefuseChangedWorkFiles over the work files the layouts place.
  std::string ChangedWorkFiles(const std::vector<int>& layouts) override;

private:
  // Writes layout `layout` showing `plate` as the next page of `document`,
  // every element's own plate given back afterwards.
  void WritePage(PDFIO::Document* document, int layout, const std::string& plate);

  CPageLayoutSet& set_;
  std::string error_;
};

}  // namespace tessel::output
