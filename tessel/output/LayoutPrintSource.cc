/*
 * Writes layouts of a layout set to PDF: one layout with one plate to a given path, or a list of
 * layouts and plates to one or more files. WritePage is the shared step: for the length of the
 * write it renames the layout's elements to the requested plate, decides whether the page is a
 * single plate, and lets the layout write itself through a CSheetPageWriter. Both writers clear
 * error_ first and report failure only through false and error_. Once SaveOutputPdf is called it
 * owns the document; on an exception, an unsaved document is discarded and deleted and the PDFIO
 * stack is cleared.
 */
#include "tessel/output/LayoutPrintSource.h"

#include <strings.h>

#include <algorithm>
#include <exception>

#include "pdfio/Error.h"
#include "pdfio/Stack.h"
#include "tessel/model/ChangedWorkFiles.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/output/SheetPdf.h"

namespace tessel::output {

namespace {

// Gives every element of a layout its own plate name back when the write
// ends, so that printing one plate never changes what the document shows.
class PlateNamesKept {
public:
  // Names are recorded in OwnElements order and given back by position.
  explicit PlateNamesKept(CPageLayout& layout) : layout_(layout) {
    for (const ElementRef& e : layout.OwnElements()) names_.push_back(e->plateName);
  }
  // As a destructor, this also runs when WritePdf throws; elements beyond the recorded count keep
  // their names, and the plate colours are then recomputed.
  ~PlateNamesKept() {
    std::size_t i = 0;
    for (const ElementRef& e : layout_.OwnElements())
      if (i < names_.size()) e->plateName = names_[i++];
    layout_.UpdatePlateColors();
  }
  PlateNamesKept(const PlateNamesKept&) = delete;
  PlateNamesKept& operator=(const PlateNamesKept&) = delete;

private:
  CPageLayout& layout_;
  std::vector<std::string> names_;
};

}  // namespace

// A non-empty result describes the changed work files and becomes the error text.
std::string LayoutPrintSource::ChangedWorkFiles(const std::vector<int>& layouts) {
  return RefuseChangedWorkFiles(PlacedWorkFiles(set_, layouts));
}

int LayoutPrintSource::CurrentLayout() const { return set_.GetCurrentLayoutIndex(); }

int LayoutPrintSource::LayoutCount() const { return set_.GetLayoutCount(); }

bool LayoutPrintSource::HasPlateList(int layout) const {
  CPlateColor color;
  set_.GetLayout(layout)->GetPlateColor(color, false, true);
  return color.kind == CPlateColor::kPlateList;
}

std::vector<std::string> LayoutPrintSource::UsedPlates(int layout) const {
  std::vector<std::string> names;
  set_.GetLayout(layout)->CollectPlateColors(names, false);
  return names;
}

double LayoutPrintSource::WidthMm(int layout) const { return set_.GetLayout(layout)->GetWidth(); }

double LayoutPrintSource::HeightMm(int layout) const { return set_.GetLayout(layout)->GetHeight(); }

// The layout must exist: WriteSheetPdf checks it first, and WritePdfFiles skips indexes out of
// range.
void LayoutPrintSource::WritePage(PDFIO::Document* document, int layout, const std::string& plate) {
  CPageLayout* page = set_.GetLayout(layout);
  PlateNamesKept kept(*page);
  // An empty plate leaves the element names as they are.
  if (!plate.empty()) page->SetElementsName(plate);
  // A page that shows one colour is that colour's plate; anything else
  // (a list of plates or separations, mixed colours) is a composite page.
  CPlateColor shown;
  page->GetPlateColor(shown, true, false);
  std::string plateName;
  // For a composite page plateName stays empty.
  if (!plate.empty() && shown.kind != CPlateColor::kPlateList && shown.kind != CPlateColor::kSeparationList &&
      shown.kind != CPlateColor::kMixed)
    plateName = shown.GetAliasedName(nullptr);
  CSheetPageWriter writer;
  page->WritePdf(writer, document, layout, plateName);
}

bool LayoutPrintSource::WriteSheetPdf(int layout, const std::string& plate, const std::filesystem::path& path,
                                       const std::function<bool(int, int)>& progress) {
  error_.clear();
  if (!set_.GetLayout(layout)) {
    // The message counts layouts from 1, so index 2 reads "no layout 3".
    error_ = "no layout " + std::to_string(layout + 1);
    return false;
  }
  PDFIO::Document* document = nullptr;
  try {
    document = CreateOutputPdf(path.c_str());
    if (!document) {
      error_ = "cannot create \"" + path.string() + "\": " + CreateFailureText();
      return false;
    }
    WritePage(document, layout, plate);
    PDFIO::SaveProgressCallback callback;
    if (progress)
      callback = [&progress](std::int32_t done, std::int32_t total) { return progress(done, total) ? 1 : 0; };
    // The save owns the document from here, failed or not.
    PDFIO::Document* saving = document;
    // Cleared before the save, so the cleanup below never deletes a document the save owns.
    document = nullptr;
    if (!SaveOutputPdf(saving, callback)) {
      error_ = "the save was cancelled";
      return false;
    }
    return true;
  } catch (PDFIO_ERROR_CODE code) {
    error_ = OutputErrorText(code);
  } catch (const std::exception& e) {
    error_ = e.what();
  }
  // Reached only after an exception; a document is left here only when it was thrown before the
  // save took it, for example in WritePage.
  if (document) {
    document->Discard();
    delete document;
  }
  PDFIO::ClearStack();
  return false;
}

bool LayoutPrintSource::WritePdfFiles(const PdfFileOptions& options, std::vector<std::filesystem::path>& written) {
  namespace fs = std::filesystem;
  error_.clear();
  written.clear();
  // The pages in print order: (layout, plate).
  std::vector<std::pair<int, std::string>> pages;
  for (int layout : options.layouts) {
    // A negative entry stands for the current layout; indexes out of range are skipped silently.
    if (layout < 0) layout = CurrentLayout();
    if (layout < 0 || layout >= LayoutCount()) continue;
    // For a layout with a plate list, each requested colour the layout uses (compared ignoring
    // case) gives one page, in the order of options.colours; otherwise, or with allTypeAsColor,
    // the layout gives one composite page.
    if (HasPlateList(layout) && !options.allTypeAsColor) {
      const auto used = UsedPlates(layout);
      for (const std::string& colour : options.colours)
        if (std::any_of(used.begin(), used.end(),
                        [&](const std::string& u) { return strcasecmp(u.c_str(), colour.c_str()) == 0; }))
          pages.emplace_back(layout, colour);
    } else {
      pages.emplace_back(layout, "");
    }
  }
  if (pages.empty()) {
    error_ = "no page to write";
    return false;
  }
  std::vector<int> layouts;
  for (const auto& page : pages) layouts.push_back(page.first);
  // Checked before any file is created, so a refusal leaves nothing behind.
  if (std::string changed = ChangedWorkFiles(layouts); !changed.empty()) {
    error_ = std::move(changed);
    return false;
  }
  const fs::path folder = options.target.parent_path();
  const std::string stem = options.target.stem().string();
  auto fileFor = [&](const std::pair<int, std::string>& page) -> fs::path {
    // With where 0 every page goes to the target; otherwise the file is named after the layout
    // number from 1, and only with where 2 after the plate too, so with where 1 all plates of one
    // layout share a file.
    if (options.where == 0) return options.target;
    // The same safe names as the print job's sheets.
    return folder / PrintJob::SheetFileName(stem, page.first + 1, options.where == 2 ? page.second : "");
  };

  PDFIO::Document* document = nullptr;
  auto removeWritten = [&] {
    std::error_code ignored;
    for (const fs::path& f : written) fs::remove(f, ignored);
    written.clear();
  };
  fs::path file;
  try {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      file = fileFor(pages[i]);
      if (!document) {
        // Plates whose names differ only in what a file name cannot hold
        // would otherwise replace one file with the other.
        if (std::find(written.begin(), written.end(), file) != written.end()) {
          error_ = "two pages would be written to \"" + file.string() + "\"";
          removeWritten();
          return false;
        }
        document = CreateOutputPdf(file.c_str());
        if (!document) {
          error_ = "cannot create \"" + file.string() + "\": " + CreateFailureText();
          removeWritten();
          return false;
        }
      }
      WritePage(document, pages[i].first, pages[i].second);
      // A file is saved once the next page belongs to another file or no page is left.
      if (i + 1 == pages.size() || fileFor(pages[i + 1]) != file) {
        PDFIO::Document* saving = document;
        document = nullptr;
        if (!SaveOutputPdf(saving)) {
          error_ = "cannot write \"" + file.string() + "\"";
          removeWritten();
          return false;
        }
        // Only saved files are recorded, and these are what removeWritten deletes.
        written.push_back(file);
      }
    }
    return true;
  } catch (PDFIO_ERROR_CODE code) {
    // file names the file in progress when the error was thrown.
    error_ = "cannot write \"" + file.string() + "\": " + OutputErrorText(code);
  } catch (const std::exception& e) {
    error_ = "cannot write \"" + file.string() + "\": " + e.what();
  }
  if (document) {
    document->Discard();
    delete document;
  }
  PDFIO::ClearStack();
  // A failure deletes the files already written, so none of the run's output is kept.
  removeWritten();
  return false;
}

}  // namespace tessel::output
