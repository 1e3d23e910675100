/*
 * Gathers the work files shown by the page elements of chosen layouts, then turns any that changed
 * on disk into the message that stops an output. PlacedWorkFiles visits each distinct layout once
 * and keeps each file once, in the order it is first met. RefuseChangedWorkFiles checks each file
 * in that list and reads every changed one anew. It returns text only when at least one file
 * changed.
 */
#include "tessel/model/ChangedWorkFiles.h"

#include <unordered_set>

#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/WorkFileMessage.h"

namespace tessel {

std::vector<CWorkFile*> PlacedWorkFiles(const CPageLayoutSet& set, const std::vector<int>& layouts) {
  std::vector<CWorkFile*> files;
  std::unordered_set<const CWorkFile*> met;
  std::unordered_set<const CPageLayout*> seen;
  for (int index : layouts) {
    // A negative index means the current layout, so {-1, 2} with layout 2 current names the same
    // layout twice.
    const CPageLayout* layout = set.GetLayout(index < 0 ? set.GetCurrentLayoutIndex() : index);
    // Layouts that come back null are skipped, and `seen` drops a layout already visited under
    // another index.
    if (!layout || !seen.insert(layout).second) continue;
    for (const ElementRef& element : layout->OwnElements()) {
      // Elements that are not page elements cast to null and add nothing.
      const auto* page = dynamic_cast<const CPageElement*>(element.get());
      const CWorkPage* shown = page ? page->GetShownPage(true) : nullptr;
      // `met` keeps a file shown by many pages to its first place in the list.
      if (shown && shown->file && met.insert(shown->file).second) files.push_back(shown->file);
    }
  }
  return files;
}

std::string RefuseChangedWorkFiles(const std::vector<CWorkFile*>& files) {
  std::string lines;
  for (CWorkFile* file : files) {
    // Files still current on disk add no line.
    if (file->IsCurrentOnDisk()) continue;
    const std::string name = "\"" + file->path + "\"";
    // ReadAnew runs for every changed file, so a file whose pages still fit is reloaded even
    // though the output is refused. Code 0 means it was read; any code other than kPagesChanged is
    // explained by WorkFileFailureReason.
    const int code = file->ReadAnew();
    if (code == 0) {
      lines += "\n" + name +
               " has been read anew, as its pages still fit the job: print again to print it as it is now.";
    } else if (code == CWorkFile::kPagesChanged) {
      lines += "\n" + name +
               " no longer holds the pages the job placed: put back the file the job was made with, or remove the "
               "work file from the job and add it again.";
    } else {
      lines += "\n" + name + " cannot be read anew: " + WorkFileFailureReason(file->path, code) +
               ". Put back the file the job was made with, then print again.";
    }
  }
  // Empty when no file changed, an empty list included.
  if (lines.empty()) return {};
  // Each file's line begins with a newline, so the heading stays the first line.
  return "Nothing was written: the work files below changed on disk after the job read them." + lines;
}

}  // namespace tessel
