// The layout document file (.tsl): a keyword text file of sections in a
// fixed order (header, work files, an unused work-page list, layouts with
// their element records, screens and, for job documents, the job section),
// read by CPageLayoutSet::Read and CPageLayout::Read and written by
// CPageLayoutSet::Write as its exact inverse.
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "pdfio/Error.h"
#include "tessel/model/ElementFactory.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/UniqueIds.h"
#include "tessel/model/WorkFile.h"

namespace tessel {
namespace {

// Checked for equality on reading. Element records have no version of
// their own, so a new element field moves this one: see
// "a field to a saved format" in docs/DEVELOPING.md.
constexpr int kFormatVersion = 3;

// A fault whose line alone would not tell the user what went wrong.
class DetailedSyntaxError : public KeywordSyntaxError {
 public:
  DetailedSyntaxError(int line, std::string text) : KeywordSyntaxError(line), detail(std::move(text)) {}
  std::string detail;
};

bool Is(const std::string& word, const char* keyword) { return EqualNamesNoCase(word, keyword); }

void Expect(CKeywordReader& reader, const char* keyword) {
  if (!Is(reader.ReadKeyword(), keyword)) reader.Fail();
}

// Every real of the file must be written again: an infinity or NaN cannot be.
double ReadReal(CKeywordReader& reader) {
  const double value = reader.ReadNumber();
  if (!std::isfinite(value)) reader.Fail();
  return value;
}

double ReadSize(CKeywordReader& reader) {
  const double value = reader.ReadLength();
  if (value < 0) reader.Fail();
  return value;
}

bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// A work file missing at its stored path (a document moved, or written on
// another machine) is taken from the document's folder under the same name.
std::string LocateWorkFile(const std::string& stored, const std::string& documentPath) {
  if (IsRegularFile(stored) || documentPath.empty()) return stored;
  const std::string name = StoredFileName(stored);
  if (name.empty()) return stored;
  const std::filesystem::path beside = std::filesystem::path(documentPath).parent_path() / name;
  return IsRegularFile(beside) ? beside.string() : stored;
}

// ---- Writing ----

// One line of blank-separated tokens that wraps onto continuation lines
// (the readers take lists across line ends) so that no line grows past
// what the reader keeps; a token that cannot fit even on a line of its own
// fails the save, since it could never be read back whole.
class WrappedLine {
 public:
  WrappedLine(std::string& out, std::string head, std::string continuation)
      : out_(out), line_(std::move(head)), continuation_(std::move(continuation)) {}
  void Token(const std::string& token) {
    if (line_.size() + 1 + token.size() > CKeywordReader::kMaxLine && line_.size() > continuation_.size()) {
      WriteKeywordText(out_, line_, true);
      line_ = continuation_;
    } else {
      line_ += ' ';
    }
    line_ += token;
  }
  void End() { WriteKeywordText(out_, line_, true); }

 private:
  std::string& out_;
  std::string line_;
  std::string continuation_;
};

std::string Fixed3(double value) { return KeywordLine().Length(value).str(); }

void WriteGuides(std::string& out, const char* keyword, const std::vector<double>& guides) {
  WrappedLine line(out, std::string("  ") + keyword + " " + std::to_string(guides.size()), "    ");
  for (double g : guides) line.Token(Fixed3(g));
  line.End();
}

void WriteHeader(const CPageLayoutSet& set, std::string& out) {
  KeywordLine().Text("LayoutDocument ").Int(kFormatVersion).WriteTo(out);
  KeywordLine().Text("BeginHeader").WriteTo(out);
  if (!set.description.empty()) KeywordLine().Text("  LayoutDescription ").Quoted(set.description).WriteTo(out);
  KeywordLine().Text("  LayoutType ").Int(set.layoutType).WriteTo(out);
  KeywordLine().Text("  ChangedImposition ").Int(set.changedImposition).WriteTo(out);
  KeywordLine().Text("  LayoutOrigo ").Length(set.originX).Text(" ").Length(set.originY).WriteTo(out);
  KeywordLine().Text("  LayoutGutter ").Length(set.gutter).WriteTo(out);
  KeywordLine().Text("  DefaultRotation ").Int(set.defaultRotation).WriteTo(out);
  KeywordLine().Text("  DefaultXmirroring ").Int(set.defaultXMirroring).WriteTo(out);
  KeywordLine().Text("  DefaultYmirroring ").Int(set.defaultYMirroring).WriteTo(out);
  KeywordLine().Text("  DefaultInverting ").Int(set.defaultInverting).WriteTo(out);
  KeywordLine().Text("  DefaultTransparency ").Int(set.defaultTransparency).WriteTo(out);
  KeywordLine().Text("  DefaultSizeType ").Int(set.defaultSizeType).WriteTo(out);
  KeywordLine().Text("  DefaultSizeCorrection ").Length(set.defaultSizeCorrection).WriteTo(out);
  KeywordLine()
      .Text("  DefaultScaling ")
      .Fixed(set.defaultScalingX, 3)
      .Text(" ")
      .Fixed(set.defaultScalingY, 3)
      .WriteTo(out);
  WriteGuides(out, "LayoutVGuideLines", set.VerticalGuides());
  WriteGuides(out, "LayoutHGuideLines", set.HorizontalGuides());
  for (std::size_t i = 0; i + 1 < set.aliases.size(); i += 2)
    KeywordLine().Text("  ColorNameAlias ").Quoted(set.aliases[i]).Text(" ").Quoted(set.aliases[i + 1]).WriteTo(out);
  KeywordLine().Text("EndHeader").WriteTo(out);
}

// A page element whose file left the document writes nothing: its record
// could not name the file.
bool LosesRecord(const CPageLayoutSet& set, const CLayoutElement& element) {
  const auto* page = dynamic_cast<const CPageElement*>(&element);
  return page && page->ShowsDocWorkFile(page->workFileId) && !set.FindDocWorkFile(page->workFileId);
}

void WriteElements(const CPageLayoutSet& set, const CElementRefList& list, std::string& out, int& leftOut) {
  for (const ElementRef& e : list) {
    if (LosesRecord(set, *e)) {
      ++leftOut;
      continue;
    }
    e->Write(out, 4);
  }
}

// The reader keeps 9,999 bytes of a line; anything longer would come back
// different, so the save fails rather than write it.
void CheckLineLengths(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end - start > CKeywordReader::kMaxLine)
      throw std::length_error("a line of the document would be " + std::to_string(end - start) +
                              " bytes long, more than the " + std::to_string(CKeywordReader::kMaxLine) +
                              " a document line can hold: \"" + text.substr(start, 60) + "...\"");
    start = end + 2;
  }
}

}  // namespace

// ---- Reading ----

const DocWorkFileRef& CPageLayoutSet::PlacedWorkFile(CKeywordReader& reader, int index, int page) {
  if (index < 0 || static_cast<std::size_t>(index) >= workFiles_.size()) reader.Fail();
  const DocWorkFileRef& file = workFiles_[static_cast<std::size_t>(index)];
  // A negative page would only make an element that can never be shown.
  if (page < 0) reader.Fail();
  if (static_cast<std::size_t>(page) >= file->PageCount()) {
    // The record was written while the file held the page: the file has
    // been replaced since, and the document itself is whole.
    workFileFault = WorkFileFault{.path = file->workFile ? file->workFile->path : std::string(),
                                  .page = page + 1,
                                  .pageCount = file->PageCount()};
    reader.Fail();
  }
  return file;
}

// A layout's record version is read for its integer part 1 (see
// "a field to a saved format" in docs/DEVELOPING.md).
int CPageLayout::Read(CKeywordReader& reader) {
  int result = 1;
  try {
    const double version = reader.ReadNumber();
    if (std::trunc(version) != 1) reader.Fail();
    width_ = ReadSize(reader);
    height_ = ReadSize(reader);
    name = reader.ReadText();
    Expect(reader, "BeginLayoutElementList");
    for (;;) {
      const std::string word = reader.ReadKeyword();
      if (Is(word, "EndLayoutElementList")) break;
      if (!Is(word, "BeginElement")) reader.Fail();
      const ElementRef element = ReadLayoutElement(owner_, reader);
      if (!element) {
        result = 0;
        break;
      }
      InsertElement(element, false, -1);
    }
  } catch (const KeywordSyntaxError&) {
    result = 0;
  }
  UpdatePlateColors();
  return result;
}

int CPageLayoutSet::Read(CKeywordReader& reader, const std::string& path) {
  reader.RefuseLongLines(true);
  documentPath = path;
  errorDetail.clear();
  workFileFault.reset();
  try {
    // Header.
    if (!Is(reader.ReadKeyword(), "LayoutDocument") || reader.ReadNumber() != kFormatVersion) reader.Fail();
    Expect(reader, "BeginHeader");
    for (;;) {
      const std::string word = reader.ReadKeyword();
      if (Is(word, "EndHeader")) break;
      if (Is(word, "LayoutDescription")) {
        description = reader.ReadText();
      } else if (Is(word, "LayoutType")) {
        layoutType = reader.ReadInt();
      } else if (Is(word, "ChangedImposition")) {
        changedImposition = reader.ReadInt();
      } else if (Is(word, "LayoutOrigo")) {
        originX = reader.ReadLength();
        originY = reader.ReadLength();
      } else if (Is(word, "LayoutGutter")) {
        gutter = reader.ReadLength();
      } else if (Is(word, "DefaultRotation")) {
        defaultRotation = reader.ReadInt();
      } else if (Is(word, "DefaultXmirroring")) {
        defaultXMirroring = reader.ReadInt();
      } else if (Is(word, "DefaultYmirroring")) {
        defaultYMirroring = reader.ReadInt();
      } else if (Is(word, "DefaultInverting")) {
        defaultInverting = reader.ReadInt();
      } else if (Is(word, "DefaultTransparency")) {
        defaultTransparency = reader.ReadInt();
      } else if (Is(word, "DefaultSizeType")) {
        defaultSizeType = reader.ReadInt();
      } else if (Is(word, "DefaultSizeCorrection")) {
        defaultSizeCorrection = reader.ReadLength();
      } else if (Is(word, "DefaultScaling")) {
        defaultScalingX = ReadReal(reader);
        defaultScalingY = ReadReal(reader);
      } else if (Is(word, "LayoutVGuideLines") || Is(word, "LayoutHGuideLines")) {
        std::vector<double>& guides = Is(word, "LayoutVGuideLines") ? vGuides_ : hGuides_;
        // Each position is read before it is kept: a count beyond the
        // numbers present fails at the first missing one.
        const int count = reader.ReadInt();
        for (int i = 0; i < count; ++i) guides.push_back(reader.ReadLength());
      } else if (Is(word, "ColorNameAlias")) {
        std::string plate = reader.ReadText();
        std::string alias = reader.ReadText();
        aliases.push_back(std::move(plate));
        aliases.push_back(std::move(alias));
      } else {
        reader.Fail();
      }
    }

    // Work files, numbered in the order of their entries.
    Expect(reader, "BeginWorkFileList");
    int index = 0;
    for (;;) {
      const std::string word = reader.ReadKeyword();
      if (Is(word, "EndWorkFileList")) break;
      if (!Is(word, "WorkFile")) reader.Fail();
      const int line = reader.LineNumber();
      const std::string stored = reader.ReadText();
      const int separated = reader.ReadInt();
      if (reader.ReadInt() != 0) {
        // Checked, then not used: the transform lives with the work file.
        CPlacementTransform transform;
        if (!transform.Read(reader)) reader.Fail();
      }
      const std::string located = LocateWorkFile(stored, path);
      int code = 0;
      const DocWorkFileRef file = AddWorkFile(located, NextUniqueId(), separated ? 1 : 0, &code);
      if (!file) {
        workFileFault = WorkFileFault{.path = located, .openCode = code};
        throw KeywordSyntaxError(line);
      }
      file->index = index++;
    }

    // The work-page list is no longer used: keywords only, skipped.
    Expect(reader, "BeginWorkPageList");
    while (!Is(reader.ReadKeyword(), "EndWorkPageList")) {
    }

    Expect(reader, "BeginLayoutList");
    for (;;) {
      const std::string word = reader.ReadKeyword();
      if (Is(word, "EndLayoutList")) break;
      if (!Is(word, "Layout")) reader.Fail();
      auto layout = std::make_unique<CPageLayout>(this);
      if (!layout->Read(reader)) {
        // Its elements leave with it; they were never told of another place.
        for (const ElementRef& e : layout->OwnElements()) e->OnRemovedFromLayout();
        reader.Fail();
      }
      AddLayout(std::move(layout));
    }

    Expect(reader, "BeginScreenList");
    const int mode = reader.ReadInt();
    // Only the two modes the writer can write back.
    if (mode != 0 && mode != 1) reader.Fail();
    std::vector<int> indexes;
    ScreenList screens;
    for (;;) {
      const std::string word = reader.ReadKeyword();
      if (Is(word, "EndScreenList")) break;
      if (mode == 0) {
        if (!Is(word, "WorkfileScreen")) reader.Fail();
        indexes.push_back(reader.ReadInt());
      } else if (!Is(word, "Screen")) {
        reader.Fail();
      }
      CScreen screen;
      if (!screen.Parse(reader.ReadRestOfLine(), false) || !std::isfinite(screen.frequency) ||
          !std::isfinite(screen.angle) || !std::isfinite(screen.replacementFrequency) ||
          !std::isfinite(screen.replacementAngle))
        reader.Fail();
      screens.push_back(std::move(screen));
    }
    screenMode_ = mode;
    if (mode == 1) {
      globalScreens_ = std::move(screens);
      RebuildGlobalScreens(false);
    } else {
      // Each entry gives its file's equal screen the replacement values; the
      // global list stays empty, as the screen-mode operation leaves it.
      for (const DocWorkFileRef& f : workFiles_) f->ApplyScreenSettings(indexes, screens);
      globalScreens_.clear();
    }

    if (layoutType != kManualDocument) {
      const int line = reader.LineNumber();
      if (!CreateJob())
        throw DetailedSyntaxError(line, "No imposition engine is installed to read the document's job section.");
      job_->Read(reader);
    }
    errorLine = 0;
  } catch (const DetailedSyntaxError& e) {
    errorLine = e.line;
    errorDetail = e.detail;
  } catch (const KeywordSyntaxError& e) {
    errorLine = e.line;
  } catch (const std::system_error&) {
    throw;
  } catch (const std::exception& e) {
    // A record whose values the model refuses (a name too long, a size it
    // cannot hold): damage at the line reached.
    errorLine = reader.LineNumber() > 0 ? reader.LineNumber() : 1;
    errorDetail = e.what();
  }
  // A fault before the first line (an empty file) still needs a line to name.
  if (errorLine == 0 && !errorDetail.empty()) errorLine = 1;
  fileName = std::filesystem::path(path).filename().string();
  return errorLine;
}

// ---- Writing ----

void CPageLayoutSet::Write(std::string& out, int* leftOutCount) const {
  if (layoutType != kManualDocument && !job_)
    throw std::runtime_error("the job document has no imposition job to write");
  // Records and screen entries name work files by position.
  for (std::size_t i = 0; i < workFiles_.size(); ++i) workFiles_[i]->index = static_cast<int>(i);

  std::string text;
  WriteHeader(*this, text);

  KeywordLine().Text("BeginWorkFileList").WriteTo(text);
  for (const DocWorkFileRef& f : workFiles_)
    KeywordLine()
        .Text("  WorkFile ")
        .Quoted(f->workFile ? f->workFile->path : std::string())
        .Text(" ")
        .Int(f->separated ? 1 : 0)
        .Text(" 0")
        .WriteTo(text);
  KeywordLine().Text("EndWorkFileList").WriteTo(text);
  KeywordLine().Text("BeginWorkPageList").WriteTo(text);
  KeywordLine().Text("EndWorkPageList").WriteTo(text);

  // The pasteboard has no section of its own: its elements go with the
  // current layout and return to the pasteboard when it is next updated.
  int leftOut = 0;
  const CPageLayout* pasteboardHost = current_ ? current_ : layouts_.empty() ? nullptr : layouts_.front().get();
  if (!pasteboardHost) leftOut += static_cast<int>(pasteboard_.GetCount());
  KeywordLine().Text("BeginLayoutList").WriteTo(text);
  for (const auto& layout : layouts_) {
    KeywordLine()
        .Text("  Layout 1 ")
        .Length(layout->GetWidth())
        .Text(" ")
        .Length(layout->GetHeight())
        .Text(" ")
        .Quoted(layout->name)
        .WriteTo(text);
    KeywordLine().Text("  BeginLayoutElementList").WriteTo(text);
    WriteElements(*this, layout->OwnElements(), text, leftOut);
    if (layout.get() == pasteboardHost) WriteElements(*this, pasteboard_, text, leftOut);
    KeywordLine().Text("  EndLayoutElementList").WriteTo(text);
  }
  KeywordLine().Text("EndLayoutList").WriteTo(text);

  // The reader knows modes 0 and 1; any other value means what 0 means.
  KeywordLine().Text("BeginScreenList ").Int(screenMode_ == 1 ? 1 : 0).WriteTo(text);
  if (screenMode_ == 1) {
    for (const CScreen& s : globalScreens_) KeywordLine().Text("  Screen ").Text(s.Format(false)).WriteTo(text);
  } else {
    for (const DocWorkFileRef& f : workFiles_)
      for (const CScreen& s : f->screens)
        KeywordLine().Text("  WorkfileScreen ").Int(f->index).Text(" ").Text(s.Format(false)).WriteTo(text);
  }
  KeywordLine().Text("EndScreenList").WriteTo(text);

  if (layoutType != kManualDocument) job_->Write(text, 0);

  CheckLineLengths(text);
  out += text;
  if (leftOutCount) *leftOutCount = leftOut;
}

}  // namespace tessel
