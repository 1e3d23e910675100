/*
 * Builds the document's record of a shared work file and its page views. The record makes one
 * CDocWorkPage per work page, or per separation page when separated, and stores each page's
 * position as its fileIndex. A page takes its size and boxes from the work page, through its own
 * transform or else the file's. Placement and use counts are kept on the page and summed on the
 * record. Each placement change queues the page once for the Work Files pane, and the pane takes
 * the queue sorted.
 */
#include "tessel/model/DocWorkFile.h"

#include <algorithm>

#include "tessel/model/PathUtils.h"

namespace tessel {
namespace {

bool IsColourless(const CWorkFile& file) {
  // Colourless means no plate colours at all, or exactly one plate that is process black.
  return file.plateColors.empty() ||
         (file.plateColors.size() == 1 && file.plateColors[0]->GetProcessIndex() == CPlateColor::kBlack);
}

}  // namespace

// ---------------------------------------------------------------------------
// CDocWorkPage

CDocWorkPage::CDocWorkPage(CDocWorkFile* owner, CWorkPage* page) : docWorkFile(owner), workPage(page) {
  UpdateBoxes();
}

const CPlacementTransform* CDocWorkPage::GetTransform(bool ownOnly) const {
  // With ownOnly the own transform is returned even when null; otherwise a missing own transform
  // falls back to the file's.
  if (ownTransform || ownOnly) return ownTransform.get();
  return docWorkFile->fileTransform.get();
}

void CDocWorkPage::SetOwnTransform(const CPlacementTransform* transform) {
  if (transform)
    ownTransform = std::make_unique<CPlacementTransform>(*transform);
  else
    ownTransform.reset();
  // The boxes depend on the transform, so they are recomputed whenever it changes.
  UpdateBoxes();
}

void CDocWorkPage::UpdateBoxes() {
  // Each call starts again from the untransformed work page, so repeated calls do not compound.
  width = workPage->width;
  height = workPage->height;
  boundingBox = workPage->boundingBox;
  logicalBox = workPage->GetLogicalBox();
  trimBox = workPage->trimBox;
  const CPlacementTransform* transform = GetTransform(false);
  // Without any transform the boxes stay as the work page gives them.
  if (!transform) return;
  boundingBox = transform->TransformBox(boundingBox, width, height);
  logicalBox = transform->TransformBox(logicalBox, width, height);
  trimBox = transform->TransformBox(trimBox, width, height);
  // The size turns with the page; the scales stay with the element.
  if (transform->GetOrientationCode() & 1) std::swap(width, height);
}

void CDocWorkPage::AddPlacement() {
  ++placements;
  // The record's totals move with the page's, so they stay the sum over its pages.
  ++docWorkFile->placements;
  // Only placement changes are queued for the pane; use changes are not.
  docWorkFile->NotePaneChange(*this);
}

void CDocWorkPage::RemovePlacement() {
  --placements;
  --docWorkFile->placements;
  docWorkFile->NotePaneChange(*this);
}

void CDocWorkPage::AddUse() {
  ++runUses;
  ++docWorkFile->runUses;
}

void CDocWorkPage::RemoveUse() {
  --runUses;
  --docWorkFile->runUses;
}

std::string CDocWorkPage::GetDisplayName() const {
  const CWorkFile* file = docWorkFile->workFile;
  // A null work file gives the name of an empty path.
  std::string name = SplitPath(file ? file->path : std::string(), kPathName);
  name += " . " + std::to_string(workPage->pageNumber);
  // The plate name is added only for a non-separation page that has a plate.
  if (!workPage->isSeparationPage && workPage->plate) name += " . " + workPage->plate->name;
  return name;
}

// ---------------------------------------------------------------------------
// CDocWorkFile

CDocWorkFile::CDocWorkFile(CWorkFile* file, std::uint32_t recordId, int separatedFlag)
    : workFile(file), id(recordId), separated(separatedFlag ? 1 : 0), colourless(IsColourless(*file) ? 1 : 0) {
  // A colourless file is never separated, whatever flag was passed.
  if (colourless) separated = 0;
  screens = file->screens;
  // A separated record shows the separation pages; any other record shows the work pages.
  const auto& source = separated ? file->separationPages : file->workPages;
  pages.reserve(source.size());
  for (const WorkPageRef& page : source) {
    pages.push_back(std::make_unique<CDocWorkPage>(this, page.get()));
    // The page's position in `pages`, which the pane queue stores and TakePaneChanges indexes
    // with.
    pages.back()->fileIndex = static_cast<int>(pages.size()) - 1;
  }
}

CDocWorkFile::~CDocWorkFile() {
  // The transform and pages go first, because the pages hold references into the work file; the
  // registry reference is released last.
  fileTransform.reset();
  pages.clear();
  ReleaseWorkFile(workFile);
}

void CDocWorkFile::NotePaneChange(CDocWorkPage& page) {
  // A page already queued, or one outside `pages`, is not queued again.
  if (page.paneChanged || page.fileIndex < 0) return;
  page.paneChanged = true;
  paneChangedPages.push_back(page.fileIndex);
}

std::vector<int> CDocWorkFile::TakePaneChanges() {
  std::vector<int> taken;
  // Swapping empties the queue. Clearing the flags lets each page be queued again on its next
  // change. Pages queued as 5, 2 come back as {2, 5}.
  taken.swap(paneChangedPages);
  for (int p : taken) pages[static_cast<std::size_t>(p)]->paneChanged = false;
  std::sort(taken.begin(), taken.end());
  return taken;
}

void CDocWorkFile::ApplyScreenSettings(const std::vector<int>& indexes, const ScreenList& screenSettings) {
  // Pairs past the end of the shorter list are ignored.
  const std::size_t n = std::min(indexes.size(), screenSettings.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (indexes[k] != index) continue;
    // Only a screen equal to the stored one takes its replacement frequency and angle; all its
    // other fields stay.
    if (CScreen* own = FindScreen(screenSettings[k], screens)) {
      own->replacementFrequency = screenSettings[k].replacementFrequency;
      own->replacementAngle = screenSettings[k].replacementAngle;
    }
  }
}

void CDocWorkFile::SetScreenReplacements(const std::vector<double>& values) {
  // Screen k takes values[2k] and values[2k+1]. With 5 values, only screens 0 and 1 are set,
  // because 2*2+1 = 5 is not below 5.
  for (std::size_t k = 0; k < screens.size() && 2 * k + 1 < values.size(); ++k) {
    screens[k].replacementFrequency = values[2 * k];
    screens[k].replacementAngle = values[2 * k + 1];
  }
}

void CDocWorkFile::SetScreen(const CScreen& screen) {
  // Without an equal screen nothing changes.
  if (CScreen* own = FindScreen(screen, screens)) *own = screen;
}

}  // namespace tessel
