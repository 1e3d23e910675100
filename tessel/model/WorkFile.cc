#include "tessel/model/WorkFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

#include "pdfio/Document.h"
#include "pdfio/Error.h"
#include "pdfio/Limits.h"
#include "pdfio/Stack.h"
#include "tessel/model/PageScreens.h"
#include "tessel/model/PdfValues.h"

namespace tessel {
namespace {

using PDFIO::Atom;
using PDFIO::Object;
namespace NameId = PDFIO::NameId;

using pdf::At;
using pdf::Optional;
using pdf::Required;

double NumberAt(const Object& array, int i) { return At(array, i).GetNumber(); }

std::int32_t IntAt(const Object& array, int i) { return At(array, i).GetInt(); }

// A count from the metadata, checked against the entries it describes
// before anything is sized by it.
int CheckedCount(const Object& dictionary, const Object& entries, int perItem) {
  const std::int64_t count = Required(dictionary, NameId::kCount, PDFOBJ_INT).IntValue();
  if (count < 0 || count * perItem > entries.GetCount()) PDFIO::ThrowRangeError();
  return static_cast<int>(count);
}

// A box [x0 y0 x1 y1] in points, y upward, as millimetres with y measured
// down from the top of a page `height` mm high.
DRect PointsToPageBox(double x0, double y0, double x1, double y1, double height) {
  const double k = kMillimetresPerPoint;
  return {x0 * k, height - y1 * k, x1 * k, height - y0 * k};
}

DRect BoxFromArray(const Object& array, double height) {
  return PointsToPageBox(NumberAt(array, 0), NumberAt(array, 1), NumberAt(array, 2), NumberAt(array, 3), height);
}

struct PageGeometry {
  double width = 0, height = 0;
  int hasTrimBox = 0;
  DRect trimBox, boundingBox;
};

// /PageSize, /TrimInfo [kind x0 y0 x1 y1] and /BBox of an information
// dictionary.
PageGeometry ReadGeometry(const Object& info) {
  PageGeometry g;
  const Object size = Required(info, NameId::kPageSize, PDFOBJ_ARRAY);
  g.width = NumberAt(size, 0) * kMillimetresPerPoint;
  g.height = NumberAt(size, 1) * kMillimetresPerPoint;
  // The converter writes /TrimInfo only when it ran the trim finder.
  const Object trim = pdf::Resolved(info, NameId::kTrimInfo);
  if (trim.IsNull()) PDFIO::ThrowError(PDFIO_ERR_NO_TRIM_INFO);
  if (trim.Type() != PDFOBJ_ARRAY) PDFIO::ThrowTypeError();
  if (IntAt(trim, 0) != 0) {
    g.hasTrimBox = 1;
    g.trimBox = PointsToPageBox(NumberAt(trim, 1), NumberAt(trim, 2), NumberAt(trim, 3), NumberAt(trim, 4), g.height);
  }
  g.boundingBox = BoxFromArray(Required(info, NameId::kBBox, PDFOBJ_ARRAY), g.height);
  return g;
}

void ApplyGeometry(CWorkPage& page, const PageGeometry& g) {
  page.width = g.width;
  page.height = g.height;
  page.hasTrimBox = g.hasTrimBox;
  page.trimBox = g.trimBox;
  page.boundingBox = g.boundingBox;
}

std::string StringBytes(const Object& value, std::size_t maxLength) {
  if (value.Type() != PDFOBJ_STRING) PDFIO::ThrowTypeError();
  std::string_view bytes = value.StringBytes();
  if (bytes.size() > maxLength) PDFIO::ThrowRangeError();
  return std::string(bytes);
}

// Screen names are a fixed field of the screen records: a longer name is
// refused, never cut.
CScreen MakeScreen(std::string_view name, double frequency, double angle) {
  CScreen screen;
  try {
    screen.Set(name, frequency, angle);
  } catch (const std::length_error&) {
    PDFIO::ThrowLimitError();
  }
  return screen;
}

// The references of a document's pages in order, from one walk of the page
// tree (finding each page from the root again would make loading quadratic).
// A /Kids cycle or a tree deeper than any real file is damage.
std::vector<Object> WalkPageTree(PDFIO::Document& document) {
  std::vector<Object> pages;
  Object root;
  document.root.GetTyped(root, Atom(NameId::kPages), PDFOBJ_DICT);
  std::set<const PDFIO::DictData*> walked{root.DictValue()};
  struct Level {
    Object kids;
    int next = 0;
  };
  std::vector<Level> levels(1);
  root.GetTyped(levels[0].kids, Atom(NameId::kKids), PDFOBJ_ARRAY);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next >= level.kids.GetCount()) {
      levels.pop_back();
      continue;
    }
    Object kid;
    level.kids.GetAt(kid, level.next++);
    Object node = kid;
    if (Object::Resolve(node) != PDFOBJ_DICT) PDFIO::ThrowTypeError();
    Object type;
    node.Lookup(type, Atom(NameId::kType));
    if (type.IsName(Atom(NameId::kPage))) {
      pages.push_back(kid);
      continue;
    }
    if (!walked.insert(node.DictValue()).second || levels.size() >= static_cast<std::size_t>(PDFIO::kMaxPageTreeDepth))
      PDFIO::ThrowSyntaxError();
    Level child;
    node.GetTyped(child.kids, Atom(NameId::kKids), PDFOBJ_ARRAY);
    levels.push_back(std::move(child));
  }
  return pages;
}

bool SameColor(const CPlateColor& a, const CPlateColor& b) {
  return a.name == b.name && a.kind == b.kind && a.names == b.names && a.cyan == b.cyan && a.magenta == b.magenta &&
         a.yellow == b.yellow && a.black == b.black && a.extra == b.extra;
}

bool SameColors(const PlateColorList& a, const PlateColorList& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return SameColor(*x, *y); });
}

bool SameScreens(const ScreenList& a, const ScreenList& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CScreen& x, const CScreen& y) {
    return x.name == y.name && x.Compare(y) == 0;
  });
}

// The values a page record holds, its previews aside.
bool SameRecord(const CWorkPage& a, const CWorkPage& b) {
  const bool samePlate = a.plate && b.plate ? a.plate->name == b.plate->name : a.plate == b.plate;
  return samePlate && a.boundingBox == b.boundingBox && a.trimBox == b.trimBox && a.hasTrimBox == b.hasTrimBox &&
         a.width == b.width && a.height == b.height && std::equal(a.pageOffset, a.pageOffset + 6, b.pageOffset) &&
         a.plates == b.plates && a.index == b.index && a.pageNumber == b.pageNumber &&
         a.usedSeparations == b.usedSeparations && a.isSeparationPage == b.isSeparationPage;
}

// Previews described already (a view drew them) must have the same sizes
// in `b`, whose own are described for it: the decoded pixels of the new
// file fill the old descriptions.
bool SamePreviews(CWorkPage& a, CWorkPage& b) {
  if (a.previews.empty()) return true;
  b.previews.LoadAll(&b);
  if (a.previews.size() != b.previews.size()) return false;
  for (std::size_t i = 0; i < a.previews.size(); ++i) {
    const CWorkPagePreview &x = a.previews[i], &y = b.previews[i];
    if (x.width != y.width || x.height != y.height || x.components != y.components || x.rowBytes != y.rowBytes ||
        x.composite != y.composite)
      return false;
  }
  return true;
}

bool SamePageLists(const std::vector<WorkPageRef>& a, const std::vector<WorkPageRef>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameRecord(*a[i], *b[i]) || !SamePreviews(*a[i], *b[i])) return false;
  return true;
}

std::vector<CWorkFile*>& Registry() {
  static std::vector<CWorkFile*> files;
  return files;
}

std::vector<CWorkFile*>::iterator FindInRegistry(const std::string& path) {
  auto& files = Registry();
  return std::lower_bound(files.begin(), files.end(), path,
                          [](const CWorkFile* file, const std::string& key) { return file->path < key; });
}

}  // namespace

// ---------------------------------------------------------------------------
// CWorkPage

Object CWorkPage::GetInfoDict() const {
  if (!file) return Object();
  return isSeparationPage ? file->GetAllPagesEntry(index) : file->GetPageInfo(index);
}

Object CWorkPage::GetPreviewArray() const {
  const Object info = GetInfoDict();
  if (info.Type() != PDFOBJ_DICT) return Object();
  return pdf::Resolved(info, NameId::kPreview);
}

DRect CWorkPage::GetLogicalBox() const {
  if (!isSeparationPage && file)
    if (const CWorkPage* page = file->FindSeparationPage(pageNumber)) return page->boundingBox;
  return boundingBox;
}

void CWorkPage::GetPlateColor(CPlateColor& color, const std::vector<std::string>* aliases) const {
  if (isSeparationPage) {
    std::vector<std::string> names;
    for (int n : plates) {
      if (!file || n < 0 || static_cast<std::size_t>(n) >= file->workPages.size()) continue;
      const CPlateColor* p = file->workPages[n]->plate;
      if (p) names.push_back(p->name);
    }
    color.SetPlateList(names);
  } else if (plate) {
    color.CopyFrom(*plate);
  } else {
    std::vector<std::string> names;
    for (int s : usedSeparations)
      if (file && s >= 0 && static_cast<std::size_t>(s) < file->separationColors.size())
        names.push_back(file->separationColors[s]->name);
    color.SetSeparationList(names);
  }
  if (aliases) color.ApplyAliases(*aliases);
}

CWorkPagePreview* CWorkPage::GetPreview(int w, int h) {
  if (previews.empty()) previews.LoadAll(this);
  if (previews.empty()) return nullptr;
  CWorkPagePreview* largest = nullptr;
  for (std::size_t i = 0; i < previews.size(); ++i) {
    CWorkPagePreview& p = previews[i];
    if (p.width > w || p.height > h) return &p;
    // None is large enough so far: remember the largest, the earliest of equals.
    if (!largest || std::int64_t(p.width) * p.height > std::int64_t(largest->width) * largest->height) largest = &p;
  }
  return largest;
}

// ---------------------------------------------------------------------------
// CWorkFile

CWorkFile::~CWorkFile() { Close(); }

void CWorkFile::DetachPages() {
  for (auto* list : {&workPages, &separationPages}) {
    for (WorkPageRef& page : *list) {
      page->file = nullptr;
      page->plate = nullptr;
    }
    list->clear();
  }
}

void CWorkFile::Close() {
  DetachPages();
  workPageCount = separationPageCount = 0;
  firstPageWidth = firstPageHeight = trimWidth = trimHeight = 0;
  trimState = kNoTrim;
  pageKinds = 0;
  plateColors.clear();
  plateAlternates.clear();
  followedReferences_.clear();
  separationColors.clear();
  screens.clear();
  CloseDocument();
  path.clear();
}

void CWorkFile::CloseDocument() {
  // The values refer to the document: they go first. The operand stack is
  // left alone: whoever is building on it (a sheet PDF being saved) keeps
  // its entries; the loader restores its own depth after an error.
  docInfo_.Clear();
  pages_.Clear();
  allPagesInfo_.Clear();
  allPages_.Clear();
  pageReferences_.clear();
  document_.reset();
  refCount = 0;
}

CWorkFile::DiskStamp CWorkFile::StampOf(int fd, const std::string& filePath) {
  struct stat st {};
  if ((fd >= 0 ? ::fstat(fd, &st) : ::stat(filePath.c_str(), &st)) != 0) return {};
  return {true,
          static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

bool CWorkFile::IsCurrentOnDisk() const {
  return document_ && opened_.found && StampOf(-1, path) == opened_;
}

bool CWorkFile::HasSamePages(CWorkFile& other) const {
  return workPageCount == other.workPageCount && separationPageCount == other.separationPageCount &&
         firstPageWidth == other.firstPageWidth && firstPageHeight == other.firstPageHeight &&
         trimWidth == other.trimWidth && trimHeight == other.trimHeight && trimState == other.trimState &&
         pageKinds == other.pageKinds && SameColors(plateColors, other.plateColors) &&
         SameColors(separationColors, other.separationColors) && plateAlternates == other.plateAlternates &&
         SameScreens(screens, other.screens) && SamePageLists(workPages, other.workPages) &&
         SamePageLists(separationPages, other.separationPages);
}

int CWorkFile::ReadAnew() {
  CWorkFile fresh;
  if (const int code = fresh.Open(0, path); code != 0) return code;
  if (!HasSamePages(fresh)) return kPagesChanged;
  // The page records stay; the PDF and the values read from it are the
  // new file's. The old PDF goes with `fresh`, its values first.
  std::swap(document_, fresh.document_);
  std::swap(docInfo_, fresh.docInfo_);
  std::swap(pages_, fresh.pages_);
  std::swap(allPagesInfo_, fresh.allPagesInfo_);
  std::swap(allPages_, fresh.allPages_);
  std::swap(pageReferences_, fresh.pageReferences_);
  std::swap(followedReferences_, fresh.followedReferences_);
  opened_ = fresh.opened_;
  for (auto* list : {&workPages, &separationPages})
    for (WorkPageRef& page : *list)
      for (std::size_t i = 0; i < page->previews.size(); ++i) page->previews[i].FreePixels();
  return 0;
}

int CWorkFile::Release() {
  if (refCount > 0 && --refCount == 0) CloseDocument();
  return refCount;
}

int CWorkFile::OpenDocument(const std::string& filePath) {
  CloseDocument();
  // Only a regular file: opening a pipe or a device would block or read
  // something that is not a file.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(filePath, ec)) return PDFIO_ERR_IO;
  const int depth = PDFIO::StackCount();
  try {
    document_.reset(PDFIO::Document::Open(filePath.c_str(), 0, ""));
    if (!document_) return PDFIO_ERR_IO;
    // The converter lists no object that is not there: one missing where
    // the file says it is, is damage, never a page drawn without it.
    document_->lostObjectsFail = true;
    opened_ = StampOf(document_->fileStream ? document_->fileStream->Descriptor() : -1, filePath);
    if (!document_->HasWorkFileStamp()) PDFIO::ThrowError(PDFIO_ERR_NOT_WORK_FILE);
    // A converter stopped while writing leaves objects cut short: what the
    // reader would guess from them is no page to impose.
    if (!document_->NewestUpdateIntact()) PDFIO::ThrowSyntaxError();
    const Object& trailer = document_->Trailer();
    if (trailer.Type() != PDFOBJ_DICT) PDFIO::ThrowTypeError();
    docInfo_ = Required(trailer, NameId::kWQ5DocInfo, PDFOBJ_DICT);
    pages_ = Required(docInfo_, NameId::kPages, PDFOBJ_ARRAY);
    allPagesInfo_ = Optional(trailer, NameId::kWQ5AllPagesInfo, PDFOBJ_DICT);
    if (!allPagesInfo_.IsNull()) allPages_ = Required(allPagesInfo_, NameId::kAllPages, PDFOBJ_ARRAY);
  } catch (PDFIO_ERROR_CODE code) {
    PDFIO::PopTo(depth);
    const int result = FailureCode(code);
    CloseDocument();
    return result;
  }
  refCount = 1;
  return 0;
}

int CWorkFile::FailureCode(PDFIO_ERROR_CODE code) const {
  // A name the reader refuses is one the converter should have kept short:
  // the operator is told that, not that the file is damaged.
  if (code == PDFIO_ERR_LIMIT && document_ && document_->longNameMet) return PDFIO_ERR_NAME_TOO_LONG;
  return code;
}

int CWorkFile::Open(int flags, const std::string& filePath) {
  Close();
  failedPage = 0;
  int result = OpenDocument(filePath);
  if (result == 0) {
    const int depth = PDFIO::StackCount();
    try {
      Load(flags);
    } catch (PDFIO_ERROR_CODE code) {
      PDFIO::PopTo(depth);
      result = FailureCode(code);
      const int page = readingPage_;
      Close();
      failedPage = page;
    }
  }
  path = filePath;
  return result;
}

void CWorkFile::Load(int flags) {
  readingPage_ = 0;
  // The common trim: [w h], or a text ("mixed" exactly; the converter
  // writes "none" for no common trim).
  const Object trim = pdf::Resolved(docInfo_, NameId::kTrimInfo);
  switch (trim.Type()) {
    case PDFOBJ_ARRAY:
      trimWidth = NumberAt(trim, 0) * kMillimetresPerPoint;
      trimHeight = NumberAt(trim, 1) * kMillimetresPerPoint;
      trimState = kFixedTrim;
      break;
    case PDFOBJ_STRING: trimState = trim.StringBytes() == "mixed" ? kMixedTrim : kNoTrim; break;
    default: PDFIO::ThrowTypeError();
  }

  if (!allPagesInfo_.IsNull()) {
    separationPageCount = CheckedCount(allPagesInfo_, allPages_, 2);
    ReadAllPagesLists();
  }
  workPageCount = CheckedCount(docInfo_, pages_, 3);
  // Without the all-pages description the converter's own grouping tells
  // the printed pages of a separated job (the plates that share one
  // /SeparationInfo /Pages array).
  std::vector<std::vector<int>> groups;
  if (allPagesInfo_.IsNull()) {
    groups = SeparationGroups();
    separationPageCount = static_cast<int>(groups.size());
  }

  if (flags & kSummaryOnly) {
    if (workPageCount > 0) {
      const Object size = Required(GetPageInfo(0), NameId::kPageSize, PDFOBJ_ARRAY);
      firstPageWidth = NumberAt(size, 0) * kMillimetresPerPoint;
      firstPageHeight = NumberAt(size, 1) * kMillimetresPerPoint;
    }
    if (allPagesInfo_.IsNull())
      for (int i = 0; i < workPageCount; ++i) {
        readingPage_ = i + 1;
        ReadPageScreens(i, ReadPageSeparations(i, nullptr));
      }
  } else {
    workPages.reserve(workPageCount);
    for (int i = 0; i < workPageCount; ++i) {
      readingPage_ = i + 1;
      LoadWorkPage(i);
    }
    readingPage_ = 0;
    separationPages.reserve(separationPageCount);
    if (allPagesInfo_.IsNull()) {
      for (const std::vector<int>& plates : groups) LoadSeparationGroup(plates);
    } else {
      for (int j = 0; j < separationPageCount; ++j) LoadSeparationPage(j);
    }
  }

  readingPage_ = 0;
  for (int i = 0; i < workPageCount; ++i)
    pageKinds |= StringBytes(At(pages_, 3 * i + 2), kMaxPlateText) == "C" ? kHasCompositePages : kHasSeparatedPages;

  if (flags & kCloseAfterReading) CloseDocument();
}

void CWorkFile::ReadAllPagesLists() {
  // Taken from the last to the first and put in front, so that the lists
  // keep the arrays' order; texts that do not parse are passed over.
  const Object colors = Optional(allPagesInfo_, NameId::kColors, PDFOBJ_ARRAY);
  for (int k = colors.GetCount() - 1; k >= 0; --k) {
    const Object text = At(colors, k);
    if (text.Type() != PDFOBJ_STRING) continue;
    auto color = std::make_unique<CPlateColor>();
    if (!color->Parse(text.StringBytes())) continue;
    if ((color->kind == CPlateColor::kUnknown || color->kind == CPlateColor::kBookColor) && !color->name.empty())
      plateAlternates[color->name] = {color->cyan, color->magenta, color->yellow, color->black};
    plateColors.insert(plateColors.begin(), std::move(color));
  }
  const Object screenTexts = Optional(allPagesInfo_, NameId::kScreenList, PDFOBJ_ARRAY);
  for (int k = screenTexts.GetCount() - 1; k >= 0; --k) {
    const Object text = At(screenTexts, k);
    if (text.Type() != PDFOBJ_STRING) continue;
    CScreen screen;
    if (screen.Parse(text.StringBytes(), true)) screens.insert(screens.begin(), screen);
  }
}

void CWorkFile::LoadWorkPage(int i) {
  const Object info = GetPageInfo(i);
  if (info.Type() != PDFOBJ_DICT) PDFIO::ThrowTypeError();
  WorkPageRef page(new CWorkPage);
  page->pageNumber = IntAt(pages_, 3 * i + 1);
  ApplyGeometry(*page, ReadGeometry(info));
  const Object offset = Required(info, NameId::kPageOffset, PDFOBJ_ARRAY);
  for (int k = 0; k < 6; ++k) page->pageOffset[k] = NumberAt(offset, k);
  page->plate = ReadPageSeparations(i, &page->usedSeparations);
  // A composite page must name what it prints on.
  if (!page->plate && page->usedSeparations.empty()) PDFIO::ThrowError(PDFIO_ERR_NOT_WORK_FILE);
  if (allPagesInfo_.IsNull()) ReadPageScreens(i, page->plate);
  page->index = i;
  page->file = this;
  if (i == 0) {
    firstPageWidth = page->width;
    firstPageHeight = page->height;
  }
  workPages.push_back(std::move(page));
}

void CWorkFile::LoadSeparationPage(int j) {
  const Object entry = At(allPages_, 2 * j);
  WorkPageRef page(new CWorkPage);
  if (entry.Type() == PDFOBJ_INT) {
    const int n = entry.IntValue();
    if (n < 0 || n >= workPageCount) PDFIO::ThrowRangeError();
    const CWorkPage& source = *workPages[n];
    page->width = source.width;
    page->height = source.height;
    page->hasTrimBox = source.hasTrimBox;
    page->trimBox = source.trimBox;
    page->boundingBox = source.boundingBox;
    page->plates = {n};
  } else {
    if (entry.Type() != PDFOBJ_DICT) PDFIO::ThrowTypeError();
    ApplyGeometry(*page, ReadGeometry(entry));
    const Object plates = Required(entry, NameId::kPlates, PDFOBJ_ARRAY);
    for (int k = 0, count = plates.GetCount(); k < count; ++k) {
      const Object n = At(plates, k);
      if (n.Type() != PDFOBJ_INT) continue;
      // Plates name work pages; one outside the file is damage.
      if (n.IntValue() < 0 || n.IntValue() >= workPageCount) PDFIO::ThrowRangeError();
      page->plates.push_back(n.IntValue());
    }
  }
  page->pageNumber = IntAt(allPages_, 2 * j + 1);
  page->index = j;
  page->isSeparationPage = 1;
  page->file = this;
  if (j == 0) {
    firstPageWidth = page->width;
    firstPageHeight = page->height;
  }
  separationPages.push_back(std::move(page));
}

std::vector<std::vector<int>> CWorkFile::SeparationGroups() {
  // Only a file whose every page is one plate of a printed page is taken
  // by its printed pages: the others stay pages of their own. The plates
  // of one printed page follow each other with one page number, each with
  // its /SeparationInfo, as the converter groups them.
  std::vector<std::vector<int>> groups;
  std::int32_t current = 0;
  for (int i = 0; i < workPageCount; ++i) {
    if (StringBytes(At(pages_, 3 * i + 2), kMaxPlateText) == "C") return {};
    const Object page = pdf::ResolvedCopy(PageReference(i));
    if (page.Type() != PDFOBJ_DICT) return {};
    if (pdf::Resolved(page, NameId::kSeparationInfo).Type() != PDFOBJ_DICT) return {};
    const std::int32_t number = IntAt(pages_, 3 * i + 1);
    if (groups.empty() || number != current) groups.emplace_back();
    current = number;
    groups.back().push_back(i);
  }
  return groups;
}

void CWorkFile::LoadSeparationGroup(const std::vector<int>& plates) {
  // The size and trim of the first plate; the marks of all of them.
  const CWorkPage& first = *workPages[static_cast<std::size_t>(plates.front())];
  WorkPageRef page(new CWorkPage);
  page->width = first.width;
  page->height = first.height;
  page->hasTrimBox = first.hasTrimBox;
  page->trimBox = first.trimBox;
  // A blank plate's box is a point: it marks nothing.
  page->boundingBox = DRect::Empty();
  for (int n : plates) {
    const DRect& box = workPages[static_cast<std::size_t>(n)]->boundingBox;
    if (box.Width() > 0 || box.Height() > 0) page->boundingBox.Union(box);
  }
  if (page->boundingBox.IsEmpty()) page->boundingBox = first.boundingBox;
  page->plates = plates;
  page->pageNumber = first.pageNumber;
  page->index = static_cast<int>(separationPages.size());
  page->isSeparationPage = 1;
  page->file = this;
  if (page->index == 0) {
    firstPageWidth = page->width;
    firstPageHeight = page->height;
  }
  separationPages.push_back(std::move(page));
}

const CPlateColor* CWorkFile::FindOrAddColor(std::string_view name, PlateColorList& list, int* position) {
  if (name.empty()) name = "Black";
  std::size_t k = 0;
  while (k < list.size() && !EqualNamesNoCase(list[k]->name, name)) ++k;
  if (k == list.size()) list.push_back(std::make_unique<CPlateColor>(name));
  if (position) *position = static_cast<int>(k);
  return list[k].get();
}

const CPlateColor* CWorkFile::ReadPageSeparations(int i, std::vector<int>* used) {
  const std::string text = StringBytes(At(pages_, 3 * i + 2), kMaxPlateText);
  if (text != "C") {
    // One type mark, then the plate name (empty for Black).
    return FindOrAddColor(std::string_view(text).substr(text.empty() ? 0 : 1), plateColors, nullptr);
  }
  ReadPageAlternates(i);
  const Object separations = Optional(GetPageInfo(i), NameId::kUsedSeparations, PDFOBJ_ARRAY);
  auto add = [&](std::string_view name) {
    int position = 0;
    FindOrAddColor(name, separationColors, &position);
    if (used && std::find(used->begin(), used->end(), position) == used->end()) used->push_back(position);
  };
  for (int k = 0, count = separations.GetCount(); k < count; ++k) {
    const Object name = At(separations, k);
    if (name.Type() != PDFOBJ_NAME) continue;
    // The parser has already turned #xx escapes into their bytes; decoding
    // again would change names that hold a "#".
    const std::string_view text = name.AtomValue()->View();
    if (EqualNamesNoCase(text, "DeviceRGB")) {
      for (const char* process : {"Cyan", "Magenta", "Yellow", "Black"}) add(process);
    } else {
      add(text);
    }
  }
  return nullptr;
}

void CWorkFile::ReadPageAlternates(int i) {
  // The page's own colour spaces. The sheet output copies each with all it
  // reaches, so a reference there that leads nowhere (a loop, an object
  // that does not parse) is damage that refuses the file now, with its
  // page, instead of failing a whole output later. A space that is no spot
  // colour over CMYK, or whose tint transform cannot be evaluated, gives no
  // alternate: marks fall back on the colour books then.
  const Object page = pdf::ResolvedCopy(PageReference(i));
  if (page.Type() != PDFOBJ_DICT) return;
  const Object resources = pdf::Resolved(page, NameId::kResources);
  if (resources.Type() != PDFOBJ_DICT) return;
  const Object spaces = pdf::Resolved(resources, NameId::kColorSpace);
  if (spaces.Type() != PDFOBJ_DICT) return;
  for (const PDFIO::DictSlot& slot : spaces.DictValue()->slots) {
    if (!slot.key) continue;
    pdf::FollowReferences(slot.value, followedReferences_);
    std::string name;
    CmykAlternate cmyk{};
    if (SeparationAlternate(pdf::ResolvedCopy(slot.value), name, cmyk)) plateAlternates.emplace(name, cmyk);
  }
}

void CWorkFile::ReadPageScreens(int i, const CPlateColor* plate) {
  const ScreenBlockList blocks(CollectPageScreens(PageReference(i)));
  for (const CScreenBlock* block = blocks.get(); block; block = block->next) {
    for (const CScreenEntry& entry : block->entries) {
      std::string_view name = entry.colorant;
      if (plate) {
        name = plate->name;
      } else if (std::none_of(separationColors.begin(), separationColors.end(),
                              [&](const auto& c) { return EqualNamesNoCase(c->name, name); })) {
        continue;
      }
      InsertScreenSorted(MakeScreen(name, entry.frequency, entry.angle), screens);
    }
  }
  // Only "0 0" pairs count: they stand for the default screen of the plate.
  const Object list = Optional(GetPageInfo(i), NameId::kScreenList, PDFOBJ_ARRAY);
  for (int k = 0; k + 1 < list.GetCount(); k += 2) {
    const Object frequency = At(list, k), angle = At(list, k + 1);
    auto isZero = [](const Object& v) {
      return (v.Type() == PDFOBJ_INT && v.IntValue() == 0) || (v.Type() == PDFOBJ_REAL && v.RealValue() == 0);
    };
    if (isZero(frequency) && isZero(angle)) InsertScreenSorted(MakeScreen(plate ? plate->name : "", 0, 0), screens);
  }
}

const Object& CWorkFile::PageReference(int i) {
  if (pageReferences_.empty()) pageReferences_ = WalkPageTree(*document_);
  // A page the tree does not have is no reference, which the screen
  // collection refuses as a type error.
  static const Object kNone;
  return i >= 0 && static_cast<std::size_t>(i) < pageReferences_.size() ? pageReferences_[i] : kNone;
}

const CWorkPage* CWorkFile::FindSeparationPage(int number) const {
  if (separationPages.empty()) return nullptr;
  // Printed pages are numbered on from the first one's number (a job
  // converted with "/start=5" begins at 5), so the guess by that
  // difference is the one nearly always; a file numbered otherwise is
  // searched.
  const std::int64_t guess = std::int64_t{number} - separationPages.front()->pageNumber;
  if (guess >= 0 && guess < static_cast<std::int64_t>(separationPages.size()) &&
      separationPages[static_cast<std::size_t>(guess)]->pageNumber == number)
    return separationPages[static_cast<std::size_t>(guess)].get();
  for (const WorkPageRef& page : separationPages)
    if (page->pageNumber == number) return page.get();
  return nullptr;
}

bool CWorkFile::GetFirstPageSize(double& width, double& height) const {
  width = firstPageWidth;
  height = firstPageHeight;
  return workPageCount > 0;
}

int CWorkFile::GetPageGeometry(double& width, double& height) const {
  width = trimWidth;
  height = trimHeight;
  return trimState;
}

Object CWorkFile::GetPageInfo(int i) const {
  if (pages_.IsNull()) return Object();
  if (i < 0 || static_cast<std::int64_t>(i) * 3 >= pages_.GetCount()) PDFIO::ThrowRangeError();
  return At(pages_, 3 * i);
}

Object CWorkFile::GetAllPagesEntry(int j) const {
  if (allPages_.IsNull()) {
    if (j < 0 || static_cast<std::size_t>(j) >= separationPages.size() || separationPages[j]->plates.empty())
      return Object();
    return GetPageInfo(separationPages[j]->plates.front());
  }
  if (j < 0 || static_cast<std::int64_t>(j) * 2 >= allPages_.GetCount()) PDFIO::ThrowRangeError();
  const Object entry = At(allPages_, 2 * j);
  if (entry.Type() == PDFOBJ_INT) return GetPageInfo(entry.IntValue());
  return entry;
}

// ---------------------------------------------------------------------------
// The registry

std::string CanonicalWorkFilePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  if (ec) canonical = std::filesystem::absolute(path, ec).lexically_normal();
  return ec ? path : canonical.string();
}

int OpenWorkFile(const std::string& path, CWorkFile*& file) {
  const std::string key = CanonicalWorkFilePath(path);
  auto it = FindInRegistry(key);
  if (it != Registry().end() && (*it)->path == key) {
    ++(*it)->refCount;
    file = *it;
    return 0;
  }
  auto opened = std::make_unique<CWorkFile>();
  const int result = opened->Open(0, key);
  if (result != 0) {
    file = nullptr;
    return result;
  }
  file = opened.get();
  Registry().insert(FindInRegistry(key), opened.release());
  return 0;
}

int ReleaseWorkFile(CWorkFile*& file) {
  auto& files = Registry();
  auto it = std::find(files.begin(), files.end(), file);
  if (!file || it == files.end()) return 0;
  const int left = file->Release();
  if (left > 0) return left;
  files.erase(it);
  if (files.empty()) files.shrink_to_fit();
  delete file;
  file = nullptr;
  return 0;
}

bool HasPrintedPages(const std::string& path) {
  const std::string key = CanonicalWorkFilePath(path);
  auto it = FindInRegistry(key);
  if (it != Registry().end() && (*it)->path == key) return (*it)->separationPageCount > 0;
  CWorkFile summary;
  return summary.Open(CWorkFile::kCloseAfterReading | CWorkFile::kSummaryOnly, key) == 0 &&
         summary.separationPageCount > 0;
}

std::vector<std::string> RegisteredWorkFilePaths() {
  std::vector<std::string> paths;
  for (const CWorkFile* f : Registry()) paths.push_back(f->path);
  return paths;
}

}  // namespace tessel
