#include "tessel/model/WorkFileOperations.h"

#include <algorithm>

#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/UniqueIds.h"
#include "tessel/model/WorkFile.h"

namespace tessel {
namespace {

// After the list of work files changed: the global screens follow them in
// the global mode, and the Screens pane is rebuilt.
void ScreensFollowFiles(CPageLayoutSet& set, CDocumentTESSEL& document) {
  if (set.GetScreenMode() == 1) set.RebuildGlobalScreens(false);
  document.RequestScreenListUpdate(1);
}

// A value the caller left open takes the replaced screen's own: its
// replacement when it has one, else its screen value, else the fallback.
void Complete(double& value, const CScreen& found, double replacement, double own, double fallback) {
  if (value != COpModifyScreen::kNotGiven) return;
  value = found.replacementFrequency != 0 ? replacement : found.frequency != 0 ? own : fallback;
}

}  // namespace

// ---- Adding and removing work files ----

int SeparatedFlagFor(const std::string& path, int separated, bool printedPages) {
  return (separated || printedPages) && HasPrintedPages(path) ? 1 : 0;
}

COpAddWorkFiles::COpAddWorkFiles(CPageLayoutSet* set, const std::vector<std::string>& paths, int separated,
                                 bool printedPages)
    : CPageLayoutOperation(set, kOpAddWorkFiles, 1) {
  std::vector<std::string> seen;
  for (const std::string& path : paths) {
    const int by = SeparatedFlagFor(path, separated, printedPages);
    if (set->FindDocWorkFileByPath(path, by)) continue;
    // The same file named twice in one drop is added once.
    std::string canonical = CanonicalWorkFilePath(path);
    if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) continue;
    seen.push_back(std::move(canonical));
    paths_.push_back(path);
    ids_.push_back(NextUniqueId());
    separated_.push_back(by);
  }
}

int COpAddWorkFiles::Apply(CDocumentTESSEL& document) {
  if (paths_.empty()) return 0;
  for (std::size_t i = 0; i < paths_.size(); ++i)
    if (set_->AddWorkFile(paths_[i], ids_[i], separated_[i])) document.RequestWorkFileListUpdate(1);
  ScreensFollowFiles(*set_, document);
  return 1;
}

int COpAddWorkFiles::Revert(CDocumentTESSEL& document) {
  for (std::uint32_t id : ids_) {
    if (!set_->FindDocWorkFile(id)) continue;
    set_->RemoveWorkFile(id);
    document.RequestWorkFileListUpdate(1);
  }
  ScreensFollowFiles(*set_, document);
  return 1;
}

COpRemoveWorkFiles::COpRemoveWorkFiles(CPageLayoutSet* set, const std::vector<std::uint32_t>& ids)
    : CPageLayoutOperation(set, kOpRemoveWorkFiles, 1) {
  for (std::uint32_t id : ids) {
    const DocWorkFileRef file = set->FindDocWorkFile(id);
    if (!file || !file->workFile) continue;  // not the document's: nothing to remove
    // An id given twice is one file: undo must not open it twice.
    if (std::any_of(files_.begin(), files_.end(), [id](const Removed& f) { return f.id == id; })) continue;
    files_.push_back({id, file->workFile->path, file->separated, {}});
  }
}

int COpRemoveWorkFiles::Apply(CDocumentTESSEL& document) {
  if (files_.empty()) return 0;
  for (Removed& f : files_) {
    // The screens' replacements live in the document's record of the file:
    // kept here, so that undo gives them back.
    if (const DocWorkFileRef file = set_->FindDocWorkFile(f.id)) f.screens = file->screens;
    set_->RemoveWorkFile(f.id);
    document.RequestWorkFileListUpdate(1);
  }
  ScreensFollowFiles(*set_, document);
  return 1;
}

int COpRemoveWorkFiles::Revert(CDocumentTESSEL& document) {
  for (const Removed& f : files_) {
    const DocWorkFileRef file = set_->AddWorkFile(f.path, f.id, f.separated);
    if (!file) {
      // Half a document's files back would match no step of the list.
      for (const Removed& g : files_) set_->RemoveWorkFile(g.id);
      document.RequestWorkFileListUpdate(1);
      ScreensFollowFiles(*set_, document);
      return 0;
    }
    for (const CScreen& screen : f.screens) file->SetScreen(screen);
    document.RequestWorkFileListUpdate(1);
  }
  ScreensFollowFiles(*set_, document);
  return 1;
}

// ---- Screen mode ----

COpChangeScreenMode::COpChangeScreenMode(CPageLayoutSet* set, int newMode)
    : CPageLayoutOperation(set, kOpChangeScreenMode, 1),
      newMode_(newMode ? 1 : 0),
      oldMode_(set->GetScreenMode()),
      savedGlobal_(set->GlobalScreens()) {
  for (const DocWorkFileRef& f : set->WorkFiles())
    for (const CScreen& s : f->screens)
      savedReplacements_.insert(savedReplacements_.end(), {s.replacementFrequency, s.replacementAngle});
}

int COpChangeScreenMode::Apply(CDocumentTESSEL& document) {
  ScreenList screens;
  std::vector<double> replacements;
  if (newMode_ == 0) {
    const ScreenList& global = set_->GlobalScreens();
    for (const DocWorkFileRef& f : set_->WorkFiles())
      for (const CScreen& s : f->screens) {
        const CScreen* equal = FindScreen(s, global);
        replacements.insert(replacements.end(),
                            {equal ? equal->replacementFrequency : 0.0, equal ? equal->replacementAngle : 0.0});
      }
  } else {
    set_->CollectScreens(screens, true);
    replacements = savedReplacements_;
  }
  set_->SetScreenMode(newMode_, screens, replacements);
  document.RequestScreenListUpdate(1);
  return 1;
}

int COpChangeScreenMode::Revert(CDocumentTESSEL& document) {
  set_->SetScreenMode(oldMode_, savedGlobal_, savedReplacements_);
  document.RequestScreenListUpdate(1);
  return 1;
}

// ---- Modify screen ----

COpModifyScreen::COpModifyScreen(CPageLayoutSet* set, const std::vector<std::uint32_t>& ids, const ScreenList& screens)
    : CPageLayoutOperation(set, kOpModifyScreen, 1) {
  const bool global = set->GetScreenMode() == 1;
  for (std::size_t k = 0; k < screens.size(); ++k) {
    const std::uint32_t id = !global && k < ids.size() ? ids[k] : 0;
    const DocWorkFileRef file = global ? DocWorkFileRef() : set->FindDocWorkFile(id);
    const CScreen* found = global ? FindScreen(screens[k], set->GlobalScreens())
                           : file ? FindScreen(screens[k], file->screens)
                                  : nullptr;
    if (!found) continue;  // no such screen: nothing to change
    CScreen changed = screens[k];
    // Both values are completed: a value left open must never reach the
    // document or a sheet as a screen.
    Complete(changed.replacementFrequency, *found, found->replacementFrequency, found->frequency, 150.0);
    Complete(changed.replacementAngle, *found, found->replacementAngle, found->angle, 0.0);
    ids_.push_back(id);
    new_.push_back(changed);
    old_.push_back(*found);
  }
}

int COpModifyScreen::Apply(CDocumentTESSEL& document) {
  if (new_.empty()) return 0;
  Store(document, new_);
  return 1;
}

int COpModifyScreen::Revert(CDocumentTESSEL& document) {
  Store(document, old_);
  return 1;
}

// The mode in force now decides where the screens go.
void COpModifyScreen::Store(CDocumentTESSEL& document, const ScreenList& screens) {
  const bool global = set_->GetScreenMode() == 1;
  for (std::size_t k = 0; k < screens.size(); ++k) {
    if (global)
      set_->ReplaceGlobalScreen(screens[k]);
    else
      set_->ReplaceWorkFileScreen(ids_[k], screens[k]);
  }
  document.RequestScreenListUpdate(0);
}

}  // namespace tessel
