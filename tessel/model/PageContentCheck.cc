/*
 * Finds work pages placed on layouts whose PDF page has nothing to draw. HasContentStream inspects
 * one PDF page's /Contents, and PageContentMissing applies it to a work page or to each of its
 * plates. MissingContentLines walks every layout's own elements, checks each shown work page once
 * and turns the missing ones into sorted report lines.
 */
#include "tessel/model/PageContentCheck.h"

#include <set>
#include <utility>

#include "pdfio/Document.h"
#include "pdfio/Error.h"
#include "tessel/model/DocWorkFile.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/WorkFile.h"

namespace tessel {

namespace {

bool IsStream(PDFIO::Object value) {
  // Indirect references are resolved first, so a /Contents that points at a stream object counts
  // as a stream.
  return PDFIO::Object::Resolve(value) == PDFOBJ_DICT && value.DictValue()->stream;
}

// Whether PDF page `index` of the file has something to draw.
bool HasContentStream(CWorkFile& file, int index) {
  try {
    PDFIO::Object page;
    file.Document()->GetPage(page, index);
    if (PDFIO::Object::Resolve(page) != PDFOBJ_DICT) return false;
    PDFIO::Object contents;
    page.Lookup(contents, PDFIO::Atom(PDFIO::NameId::kContents));
    // A missing /Contents resolves to neither an array nor a stream dictionary, so it counts as no
    // content.
    if (PDFIO::Object::Resolve(contents) != PDFOBJ_ARRAY) return IsStream(contents);
    // An empty array draws nothing, and a single element that is not a stream makes the whole page
    // count as missing.
    if (contents.GetCount() == 0) return false;
    for (int i = 0; i < contents.GetCount(); ++i) {
      PDFIO::Object element;
      if (!IsStream(contents.GetAt(element, i))) return false;
    }
    return true;
  } catch (PDFIO_ERROR_CODE) {
    return false;
  }
}

}  // namespace

bool PageContentMissing(const CWorkPage& page) {
  CWorkFile* file = page.file;
  if (!file || !file->Document()) return false;
  if (!page.isSeparationPage) return !HasContentStream(*file, page.index);
  for (int plate : page.plates) {
    // Plate indices outside the file's page list are skipped rather than reported, and a
    // separation page with no plates is never missing.
    if (plate < 0 || static_cast<std::size_t>(plate) >= file->workPages.size()) continue;
    if (!HasContentStream(*file, file->workPages[static_cast<std::size_t>(plate)]->index)) return true;
  }
  return false;
}

std::vector<std::string> MissingContentLines(const CPageLayoutSet& set) {
  std::set<const CWorkPage*> checked;
  std::set<std::pair<std::string, int>> missing;  // file and page, in that order
  for (int l = 0; l < set.GetLayoutCount(); ++l) {
    for (const ElementRef& element : set.GetLayout(l)->OwnElements()) {
      const auto* pageElement = dynamic_cast<const CPageElement*>(element.get());
      // The element's own page is checked, not the plate it shows, so a separation page is judged
      // through all of its plates.
      const CWorkPage* page = pageElement ? pageElement->GetShownPage(true) : nullptr;
      // The checked set keeps a page placed many times from being checked again. A page reported
      // as missing always has a file, since PageContentMissing returns false without one.
      if (page && checked.insert(page).second && PageContentMissing(*page))
        missing.emplace(page->file->path, page->index + 1);
    }
  }
  std::vector<std::string> lines;
  // The set orders the lines by path, then by page number; index 0 is reported as page 1.
  for (const auto& [path, number] : missing)
    lines.push_back(path + ": page " + std::to_string(number) + " has no content stream and is imposed blank");
  return lines;
}

}  // namespace tessel
