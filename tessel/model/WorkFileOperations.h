// Operations on the work files a document uses and on their halftone
// screens: adding and removing work files, switching between per-file
// screens (mode 0) and one global screen list (mode 1), and changing
// screens' replacement frequency and angle. None of them merges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessel/model/PageLayoutOperation.h"
#include "tessel/model/Screen.h"

namespace tessel {

// How a file at `path` joins a document: by its separation pages (1) or by
// its work pages (0). `separated` asks for separation pages, which only a
// file whose pages are the plates of printed pages has: any other file (a
// composite one, each work page a whole printed page) is added by its work
// pages, so that it never joins with no page at all. With `printedPages`
// a file of plates is added by its printed pages whatever `separated`
// says. Reads the file's summary unless it is open already.
int SeparatedFlagFor(const std::string& path, int separated, bool printedPages = false);

// "Add workfile(s)": the paths the document does not have yet, each with an
// id reserved now, so a redo brings the files back under the same ids and
// the page elements that name them find them again. Recorded whenever such
// a path was given, even when none of them opens; a path that does not
// open (missing, not a regular file, not a work file) adds nothing.
class COpAddWorkFiles : public CPageLayoutOperation {
public:
  // Each file is added as SeparatedFlagFor says: `separated` 1 by its
  // separation pages when it has them, 0 by its work pages; with
  // `printedPages` a file of plates by its printed pages in either case.
  COpAddWorkFiles(CPageLayoutSet* set, const std::vector<std::string>& paths, int separated,
                  bool printedPages = false);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

  const std::vector<std::string>& Paths() const { return paths_; }
  const std::vector<std::uint32_t>& Ids() const { return ids_; }

private:
  std::vector<std::string> paths_;
  std::vector<std::uint32_t> ids_;
  std::vector<int> separated_;  // per path
};

// "Remove workfile(s)": the files of those ids leave the document, and the
// page elements showing them let go of them. Undo opens them again under
// their ids with the screen replacements they had; when a file cannot be
// opened any more, every file of the step is removed again and the undo
// fails.
class COpRemoveWorkFiles : public CPageLayoutOperation {
public:
  COpRemoveWorkFiles(CPageLayoutSet* set, const std::vector<std::uint32_t>& ids);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

private:
  struct Removed {
    std::uint32_t id;
    std::string path;
    int separated;
    ScreenList screens;  // with their replacements, as they were
  };
  std::vector<Removed> files_;
};

class COpChangeScreenMode : public CPageLayoutOperation {
public:
  COpChangeScreenMode(CPageLayoutSet* set, int newMode);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

private:
  int newMode_;
  int oldMode_;
  ScreenList savedGlobal_;
  // Replacement frequency and angle of every screen of every work file, in
  // the set's order, as they were.
  std::vector<double> savedReplacements_;
};

// "Modify screen": new replacement values for existing screens (of the
// global list in mode 1, of the work file with the id at the same position
// in mode 0). A replacement frequency or angle of kNotGiven is completed
// from the screen it replaces.
class COpModifyScreen : public CPageLayoutOperation {
public:
  static constexpr double kNotGiven = 1.7976931348623157e308;
  COpModifyScreen(CPageLayoutSet* set, const std::vector<std::uint32_t>& ids, const ScreenList& screens);
  int Apply(CDocumentTESSEL& document) override;
  int Revert(CDocumentTESSEL& document) override;

  const ScreenList& NewScreens() const { return new_; }

private:
  void Store(CDocumentTESSEL& document, const ScreenList& screens);

  std::vector<std::uint32_t> ids_;
  ScreenList new_;
  ScreenList old_;
};

}  // namespace tessel
