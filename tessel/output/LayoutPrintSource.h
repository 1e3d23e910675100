// The layouts of a layout document as the print job sees them: each layout
// (or one plate of it) is written as a one-page sheet PDF through the sheet
// PDF writer, with the elements showing that plate only while it is written.
#pragma once

#include "tessel/output/PrintJob.h"

namespace tessel {
class CPageLayoutSet;
}

namespace tessel::output {

class CLayoutPrintSource : public CPrintSource {
public:
  explicit CLayoutPrintSource(CPageLayoutSet& set) : set_(set) {}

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

  // The last write's failure, for the operator.
  const std::string& LastError() const { return error_; }

private:
  CPageLayoutSet& set_;
  std::string error_;
};

}  // namespace tessel::output
