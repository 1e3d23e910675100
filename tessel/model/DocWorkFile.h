// A layout document's view of a shared work file. The document does not
// own work files: each CDocWorkFile holds one registry reference to a
// CWorkFile and shows it page by page (one CDocWorkPage per work page) or
// separated (one per separation page: a source page with all its plates).
// Layout elements and run pages hold counted references to the record
// while they show its pages, so the pages and the work file behind them
// live as long as anything shows them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/RefCounted.h"
#include "tessel/model/DRect.h"
#include "tessel/model/PlacementTransform.h"
#include "tessel/model/Screen.h"
#include "tessel/model/WorkFile.h"

namespace tessel {

class CDocWorkFile;

class CDocWorkPage {
public:
  CDocWorkPage(CDocWorkFile* owner, CWorkPage* page);
  CDocWorkPage(const CDocWorkPage&) = delete;
  CDocWorkPage& operator=(const CDocWorkPage&) = delete;

  // The own transform; without one (and unless ownOnly) the file's, which
  // may be null too.
  const CPlacementTransform* GetTransform(bool ownOnly) const;
  // Gives the page its own transform (null removes it) and updates the boxes.
  void SetOwnTransform(const CPlacementTransform* transform);
  // The boxes and size after the transform, from the work page.
  void UpdateBoxes();

  // A layout element attaches or detaches this page.
  void AddPlacement();
  void RemovePlacement();
  // A run page binds or unbinds this page.
  void AddUse();
  void RemoveUse();

  // "name . 3", or "name . 3 . Cyan" for one plate of a separated source.
  std::string GetDisplayName() const;

  CDocWorkFile* docWorkFile;  // the owner; no reference
  WorkPageRef workPage;
  std::unique_ptr<CPlacementTransform> ownTransform;
  int placements = 0;
  int runUses = 0;
  int fileIndex = -1;         // in the owner's pages; -1 outside them
  bool paneChanged = false;   // in the owner's paneChangedPages
  DRect boundingBox = DRect::Empty();
  DRect logicalBox = DRect::Empty();
  DRect trimBox = DRect::Empty();
  double width = 0;
  double height = 0;
};

class CDocWorkFile : public common::RefCounted {
public:
  // Takes over one registry reference of `file` (as OpenWorkFile gave it).
  // A file without plate colours, or with black alone, is colourless and
  // never shown separated.
  CDocWorkFile(CWorkFile* file, std::uint32_t id, int separated);
  ~CDocWorkFile() override;
  CDocWorkFile(const CDocWorkFile&) = delete;
  CDocWorkFile& operator=(const CDocWorkFile&) = delete;

  // Pairs of (work-file index, screen), as a layout document stores its
  // screen section: the pairs for this record's index give the equal
  // screens of the record their replacement frequency and angle.
  void ApplyScreenSettings(const std::vector<int>& indexes, const ScreenList& screenSettings);
  // Replacement frequency and angle for each screen in order, two numbers
  // each; screens past the end of the values keep theirs.
  void SetScreenReplacements(const std::vector<double>& values);
  // Overwrites the equal screen of the record, when there is one.
  void SetScreen(const CScreen& screen);

  // The pages whose placement count changed since the Work Files list last
  // showed this record, so that its rewrite visits those rows alone: a
  // page is noted once however often it changes. Taking them (ascending)
  // empties the note; so does a list that shows the record anew.
  void NotePaneChange(CDocWorkPage& page);
  std::vector<int> TakePaneChanges();

  std::size_t PageCount() const { return pages.size(); }
  CDocWorkPage* Page(std::size_t i) const { return pages[i].get(); }

  std::unique_ptr<CPlacementTransform> fileTransform;
  CWorkFile* workFile;
  std::uint32_t id;
  int separated;
  int colourless;
  ScreenList screens;
  std::vector<std::unique_ptr<CDocWorkPage>> pages;
  int placements = 0;
  int runUses = 0;
  int paneRow = -1;
  int paneDetailRows = 20;
  std::vector<int> paneChangedPages;
  int index = 0;
};

using DocWorkFileRef = common::Ref<CDocWorkFile>;

}  // namespace tessel
