/*
 * Manages the documents and their files. A path key lets two spellings of one file compare equal.
 * It also keeps the recent-file list in the RecentFile setting, and holds the save step and the
 * question asked before closing. The template owns each document it adopts. It makes the
 * document's frame before the document is started or read, and destroys the frame again if that
 * fails. Closing a document removes it from the list, destroys its frame, then closes the
 * document.
 */
#include "tessel/app/frame/DocumentFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/AtomicFile.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/model/UiSink.h"

namespace tessel {

namespace settings {
CRegStringListSetting RecentFileList("RecentFile");
}  // namespace settings

namespace {

std::string CatalogOr(const char* section, int id, const char* fallback) {
  const char* text = CatalogText(section, id);
  return text ? text : fallback;
}

}  // namespace

std::string DocumentKey(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  // weakly_canonical resolves the existing part of the path and normalises the rest. If that
  // fails, the absolute, lexically normalised path is used; if that fails too, the path is kept as
  // given.
  std::filesystem::path key = std::filesystem::weakly_canonical(path, error);
  if (error) key = std::filesystem::absolute(path, error).lexically_normal();
  return error ? path : key.string();
}

// ---- The recent-file list ----

RecentFileList::RecentFileList(CRegStringListSetting& setting, int size) : setting_(setting), size_(size) {}

const std::vector<std::string>& RecentFileList::Paths() { return setting_.Get(); }

void RecentFileList::Add(const std::string& path) {
  const std::string key = DocumentKey(path);
  if (key.empty()) return;
  std::vector<std::string> paths = setting_.Get();
  // Empty entries and every spelling of the same file are dropped, so the file appears once, at
  // the front. Example: with size 4, adding b to a, b, c, d gives b, a, c, d, and adding a new e
  // gives e, a, b, c.
  std::erase_if(paths, [&](const std::string& p) { return p.empty() || DocumentKey(p) == key; });
  paths.insert(paths.begin(), key);
  if (static_cast<int>(paths.size()) > size_) paths.resize(static_cast<std::size_t>(size_));
  setting_.Set(paths);
}

void RecentFileList::Remove(const std::string& path) {
  const std::string key = DocumentKey(path);
  std::vector<std::string> paths = setting_.Get();
  const auto before = paths.size();
  // An entry matches either exactly as given or by key. The setting is written only when something
  // was removed.
  std::erase_if(paths, [&](const std::string& p) { return p == path || DocumentKey(p) == key; });
  if (paths.size() != before) setting_.Set(paths);
}

std::string RecentFileList::MenuText(int index) {
  const std::vector<std::string>& paths = setting_.Get();
  if (index < 0 || index >= static_cast<int>(paths.size())) return {};
  std::string name;
  for (char c : std::filesystem::path(paths[static_cast<std::size_t>(index)]).filename().string()) {
    // An ampersand is doubled so the menu shows it instead of taking it as a mnemonic. Example:
    // index 0 with "a&b.tsl" gives "&1 a&&b.tsl".
    if (c == '&') name += '&';
    name += c;
  }
  return "&" + std::to_string(index + 1) + " " + name;
}

// ---- Saving and the question before closing ----

std::string SaveTargetRefusal(const std::string& path) {
  const std::string reason = platform::TargetNotAFileReason(path);
  return reason.empty() ? reason : "Cannot save the layout document \"" + path + "\": " + reason;
}

bool SaveDocument(CDocumentTESSEL& document, bool askName, const AskSavePath& askPath,
                  const std::function<void(const std::string&)>& saved) {
  std::string path = document.GetPathName();
  // The name is asked for on Save As and for a document that has never been saved. A missing
  // asker, a cancelled choice or an empty name returns false with nothing saved.
  if (askName || path.empty()) {
    const std::optional<std::string> chosen = askPath ? askPath(document) : std::nullopt;
    if (!chosen || chosen->empty()) return false;
    path = *chosen;
  }
  if (!document.OnSaveDocument(path)) return false;
  if (saved) saved(path);
  return true;
}

bool SaveModified(CDocumentTESSEL& document, const AskSavePath& askPath,
                  const std::function<void(const std::string&)>& saved) {
  if (!document.IsModified()) return true;
  const std::string name = document.GetPathName().empty() ? document.GetPlainTitle() : document.GetPathName();
  const int answer = document.GetSink().ShowMessage(CatalogOr("MessageBox", 502, "Question"),
                                                    "Save changes to " + name + "?",
                                                    CatalogOr("MessageBox", 4, "Yes|No|Cancel"), 1, 3, 2);
  // Answer 1 saves, answer 2 goes on without saving, and any other answer (Cancel) stops the
  // close.
  switch (answer) {
    case 1: return SaveDocument(document, false, askPath, saved);
    case 2: return true;
    default: return false;
  }
}

// ---- The document template ----

DocumentTemplate::DocumentTemplate(UiSink& sink, DocumentFrames& frames) : sink_(sink), frames_(frames) {}

DocumentTemplate::~DocumentTemplate() { CloseAllDocuments(); }

std::unique_ptr<CDocumentTESSEL> DocumentTemplate::Make() {
  auto document = std::make_unique<CDocumentTESSEL>(sink_);
  // The frame exists before the document is started or read, so a failure must destroy it; the
  // document joins the list only in Adopt.
  frames_.CreateFrame(*document);
  return document;
}

CDocumentTESSEL* DocumentTemplate::Adopt(std::unique_ptr<CDocumentTESSEL> document) {
  CDocumentTESSEL* shown = document.get();
  documents_.push_back(std::move(document));
  frames_.ShowFrame(*shown);
  return shown;
}

CDocumentTESSEL* DocumentTemplate::NewDocument(int kind) {
  std::unique_ptr<CDocumentTESSEL> document = Make();
  if (!document->OnNewDocument(kind)) {
    frames_.DestroyFrame(*document);
    return nullptr;
  }
  // The counter goes up only after a successful start and is never reused, so the third new
  // document gets the suffix 3.
  document->SetTitle("Tessel" + std::to_string(++untitled_));
  return Adopt(std::move(document));
}

CDocumentTESSEL* DocumentTemplate::OpenDocument(const std::string& path) {
  // A file that is already open is only brought forward. It is found by key, so another spelling
  // of its path does not open it twice.
  if (CDocumentTESSEL* open = FindDocument(path)) {
    frames_.ShowFrame(*open);
    return open;
  }
  std::unique_ptr<CDocumentTESSEL> document = Make();
  if (!document->OnOpenDocument(path)) {
    frames_.DestroyFrame(*document);
    return nullptr;
  }
  return Adopt(std::move(document));
}

CDocumentTESSEL* DocumentTemplate::FindDocument(const std::string& path) const {
  const std::string key = DocumentKey(path);
  for (const auto& document : documents_) {
    if (!document->GetPathName().empty() && DocumentKey(document->GetPathName()) == key) return document.get();
  }
  return nullptr;
}

void DocumentTemplate::CloseDocument(CDocumentTESSEL& document) {
  const auto it = std::find_if(documents_.begin(), documents_.end(),
                               [&](const std::unique_ptr<CDocumentTESSEL>& d) { return d.get() == &document; });
  if (it == documents_.end()) return;
  // The document is taken out of the list before it closes, so Documents() no longer returns it
  // while it closes.
  std::unique_ptr<CDocumentTESSEL> closing = std::move(*it);
  documents_.erase(it);
  // The frame goes first: the last one's deactivation empties the panes
  // while the document can still be read.
  frames_.DestroyFrame(*closing);
  closing->OnCloseDocument();
}

bool DocumentTemplate::SaveAllModified(const AskSavePath& askPath,
                                        const std::function<void(const std::string&)>& saved) {
  // Works on a snapshot of the pointers. The first refusal or failed save returns false, and later
  // documents are not asked.
  for (CDocumentTESSEL* document : Documents()) {
    if (!SaveModified(*document, askPath, saved)) return false;
  }
  return true;
}

void DocumentTemplate::CloseAllDocuments() {
  while (!documents_.empty()) CloseDocument(*documents_.back());
}

std::vector<CDocumentTESSEL*> DocumentTemplate::Documents() const {
  std::vector<CDocumentTESSEL*> out;
  for (const auto& document : documents_) out.push_back(document.get());
  return out;
}

}  // namespace tessel
