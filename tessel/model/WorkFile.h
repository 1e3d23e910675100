// Work files: the preprocessed PDF files that the converter writes. Besides
// ordinary pages they carry the system's own metadata (page sizes, offsets,
// trim and bounding boxes, the plate of each separated page, the
// separations each composite page uses, screens, previews) and the
// work-file stamp. A CWorkFile reads that metadata into page records,
// colour lists and a screen list, and keeps the PDF open for the sheet
// output.
//
// Every work file is opened once per process: a registry shares one
// CWorkFile per canonical path (compared case-sensitively, as the file
// system does) among all documents, panes and dialogs.
//
// Lengths are millimetres, y measured down from the page's top edge; the
// PDF's points are converted with 25.4/72.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/RefCounted.h"
#include "pdfio/Document.h"
#include "pdfio/Object.h"
#include "tessel/model/DRect.h"
#include "tessel/model/PlateColor.h"
#include "tessel/model/Screen.h"
#include "tessel/model/SeparationAlternate.h"
#include "tessel/model/WorkPagePreview.h"

namespace tessel {

class CWorkFile;

inline constexpr double kMillimetresPerPoint = 0.35277777777777775;

// One page of a work file: a PDF page (a work page), or a source page with
// all its plates (a separation page). The file holds one reference; a page
// taken from a file that has since been closed is detached (no file, no
// plate) and reads no PDF values any more.
class CWorkPage : public common::RefCounted {
public:
  // The page's information dictionary; null when the file's document is
  // closed. Raises PDFIO errors for a damaged file.
  PDFIO::Object GetInfoDict() const;
  // /Preview of the information dictionary (null when absent or closed).
  PDFIO::Object GetPreviewArray() const;
  // The box that aligns all plates of a source page: for a work page of a
  // file with separation pages, the bounding box of the separation page of
  // the same page number; otherwise (no such page) the own bounding box.
  DRect GetLogicalBox() const;
  // The page's colours: a plate list (separation page), a copy of the
  // plate (separated work page) or a separation list (composite page);
  // then the aliases, when given.
  void GetPlateColor(CPlateColor& color, const std::vector<std::string>* aliases) const;
  // The first preview, in list order, wider than `width` or higher than
  // `height`; when none is, the largest (the best there is). Null when the
  // page has no previews. Describes the previews on first use.
  CWorkPagePreview* GetPreview(int width, int height);

  DRect boundingBox;
  DRect trimBox;  // all zero without a trim box
  int hasTrimBox = 0;
  double width = 0;
  double height = 0;
  double pageOffset[6] = {0, 0, 0, 0, 0, 0};  // the PDF matrix of /PageOffset, unconverted
  std::vector<int> plates;                    // separation page: the work pages that make it up
  int index = 0;
  int pageNumber = 0;
  const CPlateColor* plate = nullptr;  // separated work page only
  std::vector<int> usedSeparations;    // composite page: positions in the file's separation colours
  CWorkPagePreviewList previews;
  CWorkFile* file = nullptr;
  int isSeparationPage = 0;
};

using WorkPageRef = common::Ref<CWorkPage>;
using PlateColorList = std::vector<std::unique_ptr<CPlateColor>>;

class CWorkFile {
public:
  enum OpenFlags : int {
    kCloseAfterReading = 4,  // close the PDF after reading the metadata
    kSummaryOnly = 8,        // counts, sizes, colours, screens and trim state; no page records
  };
  enum TrimState : int { kNoTrim = 0, kMixedTrim = 1, kFixedTrim = 2 };
  enum PageKinds : int { kHasSeparatedPages = 1, kHasCompositePages = 2 };

  // Plate texts of /Pages are at most this long; longer ones are damage.
  static constexpr std::size_t kMaxPlateText = 499;

  CWorkFile() = default;
  ~CWorkFile();
  CWorkFile(const CWorkFile&) = delete;
  CWorkFile& operator=(const CWorkFile&) = delete;

  // Loads a work file, read-only. Returns 0 or the PDFIO error code
  // (PDFIO_ERR_NOT_WORK_FILE for a PDF without the stamp or with a
  // composite page that uses no separation, PDFIO_ERR_NAME_TOO_LONG for
  // the library's limit error on a name, the error of a reference loop
  // that a page's colour spaces reach); after a failure the object holds
  // nothing but its path and failedPage, and no file stays open. The path
  // is stored in both outcomes.
  int Open(int flags, const std::string& path);
  // Opens the PDF, checks the stamp and fetches the document dictionaries;
  // reference count 1. Returns 0 or the error code, with everything closed.
  int OpenDocument(const std::string& path);
  // Frees the page records, colour lists and screens, closes the PDF and
  // empties the path.
  void Close();
  // Closes the PDF (the metadata stays); reference count 0.
  void CloseDocument();
  // Lowers the reference count; the PDF is closed when it reaches 0.
  int Release();

  // The separation page of that page number (the first when several
  // have it); null when there is none.
  const CWorkPage* FindSeparationPage(int number) const;
  bool GetFirstPageSize(double& width, double& height) const;
  // The fixed trim size (valid for kFixedTrim) and the trim state.
  int GetPageGeometry(double& width, double& height) const;
  // The information dictionary of work page i (null when closed).
  PDFIO::Object GetPageInfo(int i) const;
  // Entry 2j of /AllPages: its dictionary, or for an integer n the
  // information dictionary of work page n (null when closed). A file
  // without the all-pages description gives the information dictionary of
  // the separation page's first plate.
  PDFIO::Object GetAllPagesEntry(int j) const;
  bool IsDocumentOpen() const { return document_ != nullptr; }
  PDFIO::Document* Document() const { return document_.get(); }
  // Whether `path` still names the file whose PDF is open, as it was when
  // opened: the same file (device and inode), size and modification time.
  // A file written anew or replaced since then, a removed one and a closed
  // PDF all read as changed: what was read from it is no longer the file.
  bool IsCurrentOnDisk() const;
  // ReadAnew's outcome besides 0 and the PDFIO error codes.
  static constexpr int kPagesChanged = -1;
  // Reads the file at `path` anew (one that is no longer current on
  // disk). When the new file opens as a work file and its pages still fit
  // what was read from the old one (the same pages with the same sizes,
  // boxes, offsets and plates, the same colours and screens, previews of
  // the same sizes), its PDF takes the old one's place and returns 0: the
  // page records stay as they are, so what shows or places a page keeps
  // it, and only what the pages draw is the new file's (decoded preview
  // pixels are let go, to be decoded from it). Otherwise nothing changes
  // and the result is kPagesChanged or the new file's error code.
  int ReadAnew();

  // The colour of that name in `list` (letter case aside; empty means
  // "Black"), added from the colour books when missing; its position goes
  // to `position` when given.
  const CPlateColor* FindOrAddColor(std::string_view name, PlateColorList& list, int* position);
  // A separated page's plate; for a composite page null, with the
  // positions of its colorants appended to `used` (when given).
  const CPlateColor* ReadPageSeparations(int i, std::vector<int>* used);
  // Adds the screens of PDF page i: its halftones (named after the plate,
  // or for a composite page those of its separation colours), and a 0/0
  // screen for each "0 0" pair of its /ScreenList.
  void ReadPageScreens(int i, const CPlateColor* plate);

  std::string path;  // canonical; also the registry key
  std::vector<WorkPageRef> workPages;
  std::vector<WorkPageRef> separationPages;
  int workPageCount = 0;        // also in a summary load, which builds no records
  int separationPageCount = 0;  // likewise
  double firstPageWidth = 0;
  double firstPageHeight = 0;
  double trimWidth = 0;
  double trimHeight = 0;
  int trimState = kNoTrim;
  int pageKinds = 0;
  PlateColorList plateColors;       // the all-pages colours, then the plates of separated pages
  PlateColorList separationColors;  // colorants of composite pages, in the order first met
  // Spot colour name -> the CMYK the file gives it: from the all-pages
  // colour list, or from the full-tint alternate of the /Separation colour
  // spaces of its composite pages (the first one met wins).
  std::map<std::string, CmykAlternate> plateAlternates;
  int refCount = 0;
  ScreenList screens;
  // After a failed Open: the page of the file (1 for its first) whose
  // reading failed; 0 when the failure lies outside the pages.
  int failedPage = 0;

private:
  // The code a failed load returns for `code`, read while the document is
  // still open.
  int FailureCode(PDFIO_ERROR_CODE code) const;
  void Load(int flags);
  void LoadWorkPage(int i);
  void LoadSeparationPage(int j);
  std::vector<std::vector<int>> SeparationGroups();
  void LoadSeparationGroup(const std::vector<int>& plates);
  void ReadAllPagesLists();
  void ReadPageAlternates(int i);
  void DetachPages();
  const PDFIO::Object& PageReference(int i);

  std::unique_ptr<PDFIO::Document> document_;
  PDFIO::Object docInfo_;        // /WQ5DocInfo
  PDFIO::Object pages_;          // its /Pages
  PDFIO::Object allPagesInfo_;   // /WQ5AllPagesInfo, or null
  PDFIO::Object allPages_;       // its /AllPages, or null
  std::vector<PDFIO::Object> pageReferences_;  // the page tree in order, walked once
  // A file's identity and state; `found` false when it could not be read.
  struct DiskStamp {
    bool found = false;
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, seconds = 0, nanoseconds = 0;
    friend bool operator==(const DiskStamp&, const DiskStamp&) = default;
  };
  // Of the open descriptor `fd`, or of the file at `path` when fd is -1.
  static DiskStamp StampOf(int fd, const std::string& path);
  // Whether `other`, a file just loaded whole, holds what was read from
  // this one (see ReadAnew); describes its previews where this file's are.
  bool HasSamePages(CWorkFile& other) const;
  DiskStamp opened_;  // of the open PDF's descriptor
  int readingPage_ = 0;  // while loading: the page being read (from 1), 0 between pages
  std::set<std::int32_t> followedReferences_;  // objects of the colour spaces already checked
};

// Whether the work file at `path` holds separation pages: the plates of
// printed pages, grouped. Reads the file's summary (false when it does
// not load); a registered file is asked directly.
bool HasPrintedPages(const std::string& path);

// The canonical form of a path: the registry's key.
std::string CanonicalWorkFilePath(const std::string& path);

// Opens a work file through the registry: an open one gets one reference
// more, a new one is loaded whole with its PDF kept open. Returns 0 and the
// file, or the PDFIO error code and null (nothing registered then).
int OpenWorkFile(const std::string& path, CWorkFile*& file);
// Drops one registry reference: returns the references left, or 0 when the
// file was closed and destroyed (file becomes null). A file that is not in
// the registry is left alone (0).
int ReleaseWorkFile(CWorkFile*& file);
// The registered paths in registry order (ascending byte order).
std::vector<std::string> RegisteredWorkFilePaths();

}  // namespace tessel
