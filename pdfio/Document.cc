#include "pdfio/Document.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "pdfio/AtomicOutputStream.h"
#include "pdfio/Stack.h"

namespace PDFIO {

XrefSection::XrefSection(std::int32_t first, std::int32_t count) : first(first), count(count), slots(count) {}

XrefSection::~XrefSection() = default;

TextMatcher::TextMatcher(const char* text) : text(text), length(static_cast<int>(std::strlen(text))) {}

int TextMatcher::Feed(int byte) {
  if (byte == static_cast<unsigned char>(text[matched])) {
    if (++matched == length) {
      matched = 0;
      return 1;
    }
    return 0;
  }
  // Fall back to the longest prefix of the text that ends with this byte
  // and is a suffix of what was matched.
  for (int k = matched; k > 0; --k) {
    // Candidate: text[0..k-1] == (text[matched-k+1..matched-1] + byte)
    if (static_cast<unsigned char>(text[k - 1]) != byte) continue;
    if (std::memcmp(text, text + matched - k + 1, k - 1) == 0) {
      matched = k;
      return 0;
    }
  }
  matched = 0;
  return 0;
}

Document::Document() {
  InitNameTable();
  Reset();
}

Document::~Document() {
  try {
    Close();
  } catch (...) {
    // Closing flushes an append stream; a destructor cannot report that.
  }
  stringBuffer.Free();
}

void Document::FreeSections() {
  XrefSection* section = sections;
  while (section) {
    XrefSection* next = section->next;
    delete section;
    section = next;
  }
  sections = nullptr;
  openSection = nullptr;
  newSections.clear();
  missingObjects.clear();
  DropPageIndex();
}

void Document::Reset() {
  stringBuffer.Free();
  fileStream = lexerStream = appendStream = nullptr;
  sections = nullptr;
  openSection = nullptr;
  startxref = 0;
  size = 0;
  nextObjectNumber = 0;
  failedWindows = 0;
  usesXrefStreams = 0;
  currentToken.Clear();
  root.Clear();
  rootReference.Clear();
  fileIdentifier.Clear();
  separationListReference.Clear();
  separationList.Clear();
  separationSheet = 0;
  majorVersion = 1;
  minorVersion = 3;
  reconstructed = false;
  foundObjectStreams.clear();
  lenientWords = false;
  longNameMet = false;
  lostObjectsFail = false;
  importOptions = 0;
  writerSpace = false;
  objectsToWrite = objectsWritten = 0;
  progressCallback = nullptr;
  newSections.clear();
  fileLength = 0;
  nesting = 0;
  searchBudget = 0;
  expandedStreams.clear();
  expandingStreams.clear();
  failedStreams.clear();
  missingObjects.clear();
  DropPageIndex();
  std::memset(password, 0, sizeof password);
  ResetSecurity();
}

// Closes the append stream (which closes the shared descriptor) and the
// file stream, and deletes both. False when a pending write failed.
bool Document::CloseStreams() {
  bool ok = true;
  if (appendStream) {
    try {
      appendStream->Close();
    } catch (PDFIO_ERROR_CODE) {
      ok = false;
    }
    // A plain append stream shares the file stream's descriptor.
    if (fileStream && fileStream->Descriptor() == appendStream->Descriptor()) fileStream->SetDescriptor(-1);
    delete appendStream;
  }
  if (fileStream) {
    try {
      fileStream->Close();
    } catch (PDFIO_ERROR_CODE) {
      ok = false;
    }
    delete fileStream;
  }
  fileStream = lexerStream = appendStream = nullptr;
  return ok;
}

void Document::Close() {
  FreeSections();
  bool ok = CloseStreams();
  Reset();
  if (!ok) ThrowIoError();
}

void Document::Discard() {
  // Output streams write to a new file that replaces the target only when a
  // save completes: dropping them leaves the file as the last completed save
  // left it (absent for a created document that was never saved), and an
  // update's original byte for byte.
  if (auto* out = dynamic_cast<AtomicOutputStream*>(appendStream)) out->Abandon();
  if (auto* out = dynamic_cast<AtomicOutputStream*>(fileStream)) out->Abandon();
  CloseStreams();
}

const Object& Document::Trailer() const {
  // The newest batch's head; sections made for objects searched outside
  // any table carry no trailer and are passed over.
  static const Object kNull;
  for (XrefSection* section = sections; section; section = section->next)
    if (!section->trailer.IsNull()) return section->trailer;
  return kNull;
}

XrefSlot* Document::FindXrefSlot(std::int32_t number, std::int32_t generation) {
  for (XrefSection* section = sections; section; section = section->next) {
    if (!section->Covers(number)) continue;
    XrefSlot& slot = section->slots[number - section->first];
    if (slot.generation == generation) return &slot;
  }
  auto missing = missingObjects.find({number, generation});
  return missing == missingObjects.end() ? nullptr : &missing->second;
}

}  // namespace PDFIO
