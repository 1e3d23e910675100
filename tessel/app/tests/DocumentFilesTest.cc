// Documents without windows: the order in which a document and its frame
// are made and given up, opening bad files, the question before closing,
// saving, the recent-file list across a restart, and the drag payloads.
#include "tessel/app/frame/DocumentFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "common/tests/TestFolder.h"
#include "tessel/app/layoutview/DragFormats.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/tests/RecordingUiSink.h"

namespace tessel {
namespace {

using Calls = std::vector<std::string>;

// Frames that write what is done to them into the sink's calls, so their
// order shows against the document's own calls; "made" tells how many
// layouts the document had when its frame came.
struct RecordingFrames final : DocumentFrames {
  explicit RecordingFrames(test::RecordingUiSink& s) : sink(s) {}
  void CreateFrame(CDocumentTESSEL& d) override {
    sink.calls.push_back("frame made, layouts " + std::to_string(d.GetLayoutSet().GetLayoutCount()));
  }
  void DestroyFrame(CDocumentTESSEL&) override { sink.calls.push_back("frame gone"); }
  void ShowFrame(CDocumentTESSEL& d) override {
    sink.calls.push_back("frame shown, layouts " + std::to_string(d.GetLayoutSet().GetLayoutCount()) + " " +
                         d.GetTitle());
  }
  test::RecordingUiSink& sink;
};

class DocumentFilesTest : public test_support::FolderTest {
protected:
  void SetUp() override { OpenSettingsKey("Software\\Nordquill\\Tessel", folder() / "settings.conf"); }
  void TearDown() override {
    docs.CloseAllDocuments();
    ResetSettings();
  }
  Calls Take() { return std::exchange(sink.calls, {}); }
  // A saved manual document at that name.
  std::string Saved(const std::string& name) {
    CDocumentTESSEL document(sink);
    document.OnNewDocument(CDocumentTESSEL::kManualJob);
    const std::string path = (folder() / name).string();
    EXPECT_TRUE(document.OnSaveDocument(path));
    document.OnCloseDocument();
    Take();
    return path;
  }

  test::RecordingUiSink sink;
  RecordingFrames frames{sink};
  DocumentTemplate docs{sink, frames};
};

TEST_F(DocumentFilesTest, TheFrameComesBeforeTheDocumentIsMadeOrRead) {
  CDocumentTESSEL* made = docs.NewDocument(CDocumentTESSEL::kManualJob);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Take(), (Calls{"frame made, layouts 0", "frame shown, layouts 1 Tessel1"}));
  EXPECT_FALSE(made->IsModified());
  EXPECT_EQ(docs.NewDocument(CDocumentTESSEL::kManualJob)->GetTitle(), "Tessel2");
  Take();

  const std::string path = Saved("a.tsl");
  CDocumentTESSEL* read = docs.OpenDocument(path);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(Take(), (Calls{"frame made, layouts 0", "frame shown, layouts 1 a.tsl"}));
  // The same file again, also by another name: the open document is shown.
  EXPECT_EQ(docs.OpenDocument((folder() / "." / "a.tsl").string()), read);
  EXPECT_EQ(Take(), (Calls{"frame shown, layouts 1 a.tsl"}));
  EXPECT_EQ(docs.Documents().size(), 3u);
  EXPECT_EQ(CDocumentTESSEL::GetOpenDocuments().size(), 3u);

  docs.CloseDocument(*made);
  EXPECT_EQ(Take(), (Calls{"frame gone"}));
  docs.CloseAllDocuments();
  // The last one tells the frame there is no view any more.
  EXPECT_EQ(Take(), (Calls{"frame gone", "frame gone", "placer bar", "no active view"}));
  EXPECT_TRUE(CDocumentTESSEL::GetOpenDocuments().empty());
}

// A file that does not read shows why and takes its frame with it; no
// document stays open.
TEST_F(DocumentFilesTest, ABadFileOpensNothingAndLeavesNoFrame) {
  const auto damaged = folder() / "damaged.tsl";
  std::ofstream(damaged) << "this is no layout document\n";
  const auto unreadable = folder() / "unreadable.tsl";
  std::ofstream(unreadable) << "x";
  ::chmod(unreadable.c_str(), 0);
  const auto fifo = folder() / "fifo.tsl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder() / "folder.tsl");
  for (const std::string name : {"damaged.tsl", "unreadable.tsl", "fifo.tsl", "folder.tsl", "missing.tsl"}) {
    SCOPED_TRACE(name);
    if (name == "unreadable.tsl" && ::geteuid() == 0) continue;  // root reads it anyway
    EXPECT_EQ(docs.OpenDocument((folder() / name).string()), nullptr);
    const Calls calls = Take();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), "frame made, layouts 0");
    EXPECT_EQ(calls.back(), "frame gone");
    EXPECT_TRUE(calls[calls.size() - 2].starts_with("message ") || calls[calls.size() - 2].starts_with("file error "))
        << calls[calls.size() - 2];
    EXPECT_TRUE(docs.Documents().empty());
    EXPECT_TRUE(CDocumentTESSEL::GetOpenDocuments().empty());
  }
}

// Yes saves (asking the name of a document never saved), No gives the
// changes up, Cancel and a cancelled name keep the document.
TEST_F(DocumentFilesTest, TheQuestionBeforeClosing) {
  const std::string path = Saved("doc.tsl");
  CDocumentTESSEL* doc = docs.OpenDocument(path);
  ASSERT_NE(doc, nullptr);
  std::vector<std::string> savedPaths;
  const auto saved = [&](const std::string& p) { savedPaths.push_back(p); };
  int asked = 0;
  std::optional<std::string> name;
  const AskSavePath ask = [&](const CDocumentTESSEL&) {
    ++asked;
    return name;
  };

  EXPECT_TRUE(SaveModified(*doc, ask, saved));  // unmodified: no question
  Take();
  EXPECT_TRUE(sink.calls.empty());

  struct Case {
    int answer;
    bool mayClose, modifiedAfter;
  };
  for (const Case c : {Case{3, false, true}, Case{2, true, true}, Case{1, true, false}}) {
    SCOPED_TRACE(c.answer);
    doc->CountModification();
    sink.answer = c.answer;
    EXPECT_EQ(SaveModified(*doc, ask, saved), c.mayClose);
    const Calls calls = Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "message Question: Save changes to " + path + "? [Yes|No|Cancel] 1 3 2");
    EXPECT_EQ(doc->IsModified(), c.modifiedAfter);
    if (c.modifiedAfter) doc->UncountModification();
  }
  EXPECT_EQ(asked, 0);  // its own name
  EXPECT_EQ(savedPaths, (Calls{path}));

  // A new document: Yes asks the name; no name keeps it open.
  CDocumentTESSEL* fresh = docs.NewDocument(CDocumentTESSEL::kManualJob);
  fresh->CountModification();
  sink.answer = 1;
  Take();
  EXPECT_FALSE(SaveModified(*fresh, ask, saved));
  EXPECT_EQ(Take(), (Calls{"message Question: Save changes to Tessel1? [Yes|No|Cancel] 1 3 2"}));
  name = (folder() / "fresh.tsl").string();
  EXPECT_TRUE(SaveModified(*fresh, ask, saved));
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(fresh->IsModified());
  EXPECT_EQ(fresh->GetTitle(), "fresh.tsl");
  EXPECT_EQ(savedPaths.back(), *name);
}

// A save that fails keeps the old file and the document modified.
TEST_F(DocumentFilesTest, AFailedSaveKeepsTheOldFileAndTheModifiedState) {
  const std::string path = Saved("kept.tsl");
  std::ifstream in(path);
  const std::string before((std::istreambuf_iterator<char>(in)), {});
  CDocumentTESSEL* doc = docs.OpenDocument(path);
  doc->GetLayoutSet().InsertLayout(1, 100, 100, nullptr);
  doc->CountModification();
  int heard = 0;
  const AskSavePath nowhere = [&](const CDocumentTESSEL&) { return (folder() / "no" / "such.tsl").string(); };
  EXPECT_FALSE(SaveDocument(*doc, true, nowhere, [&](const std::string&) { ++heard; }));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->GetPathName(), path);
  // Its own file, made read-only by its folder.
  ::chmod(folder().c_str(), 0500);
  const bool refused = ::geteuid() != 0;
  if (refused) {
    EXPECT_FALSE(SaveDocument(*doc, false, nowhere, [&](const std::string&) { ++heard; }));
  }
  ::chmod(folder().c_str(), 0700);
  if (refused) {
    EXPECT_TRUE(doc->IsModified());
    std::ifstream again(path);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
    EXPECT_EQ(heard, 0);
  }
}

// Saving to a folder, a FIFO or a link to one fails with one message,
// which Save As gives before asking anything; the target stays as it was.
TEST_F(DocumentFilesTest, TargetsThatAreNoFilesAreRefused) {
  CDocumentTESSEL* doc = docs.NewDocument(CDocumentTESSEL::kManualJob);
  ASSERT_NE(doc, nullptr);
  doc->CountModification();
  const std::filesystem::path fifo = folder() / "fifo.tsl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder() / "folder.tsl");
  std::filesystem::create_symlink(fifo, folder() / "to-fifo.tsl");
  std::filesystem::create_symlink("folder.tsl", folder() / "to-folder.tsl");
  for (const char* name : {"fifo.tsl", "folder.tsl", "to-fifo.tsl", "to-folder.tsl"}) {
    const std::string path = (folder() / name).string();
    const std::string message = "Cannot save the layout document \"" + path + "\": it is not a file";
    EXPECT_EQ(SaveTargetRefusal(path), message);
    Take();
    EXPECT_FALSE(SaveDocument(*doc, true, [&](const CDocumentTESSEL&) { return path; }));
    EXPECT_EQ(Take(), (Calls{"file error " + std::string(name) + ": " + message}));
    EXPECT_TRUE(doc->IsModified());
  }
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_empty(folder() / "folder.tsl"));
  EXPECT_EQ(SaveTargetRefusal((folder() / "new.tsl").string()), "");
}

TEST_F(DocumentFilesTest, TheRecentListKeepsFourAndSurvivesARestart) {
  RecentFileList recent(settings::RecentFileList);
  std::filesystem::create_directory(folder() / "sub");
  const auto at = [&](const std::string& name) { return (folder() / name).string(); };
  for (const std::string name : {"a.tsl", "b.tsl", "c.tsl", "d.tsl", "e&f.tsl"}) recent.Add(at(name));
  EXPECT_EQ(recent.Paths(), (Calls{at("e&f.tsl"), at("d.tsl"), at("c.tsl"), at("b.tsl")}));
  // Another name of a listed file moves its entry first.
  recent.Add(at("sub/../c.tsl"));
  EXPECT_EQ(recent.Paths(), (Calls{at("c.tsl"), at("e&f.tsl"), at("d.tsl"), at("b.tsl")}));
  EXPECT_EQ(recent.MenuText(1), "&2 e&&f.tsl");
  EXPECT_EQ(recent.MenuText(4), "");
  recent.Remove(at("d.tsl"));

  ResetSettings();
  OpenSettingsKey("Software\\Nordquill\\Tessel", folder() / "settings.conf");
  EXPECT_EQ(RecentFileList(settings::RecentFileList).Paths(), (Calls{at("c.tsl"), at("e&f.tsl"), at("b.tsl")}));
}

TEST(DragFormats, PayloadsRoundTripAndRefuseOtherSendersAndDamage) {
  const std::vector<std::filesystem::path> files = {"/tmp/a b.pdf", "/x/line\nfeed.ps", "/y/ü.eps"};
  const std::string filesPayload = EncodeBrowserFiles(files);
  EXPECT_EQ(DecodeBrowserFiles(filesPayload), files);
  const std::vector<DraggedWorkPage> pages = {{811, 0}, {4294967295u, 7}};
  const std::string pagesPayload = EncodeWorkPages(pages);
  EXPECT_EQ(DecodeWorkPages(pagesPayload), pages);
  EXPECT_EQ(DecodeWorkPages(EncodeWorkPages({})), std::vector<DraggedWorkPage>());
  EXPECT_EQ(ProcessDragToken().size(), 32u);

  // The wrong kind, another process's token, every cut-off payload.
  EXPECT_FALSE(DecodeWorkPages(filesPayload));
  EXPECT_FALSE(DecodeBrowserFiles(pagesPayload));
  std::string foreign = filesPayload;
  foreign[7] = foreign[7] == 'a' ? 'b' : 'a';
  EXPECT_FALSE(DecodeBrowserFiles(foreign));
  for (std::size_t n = 0; n < filesPayload.size(); ++n) EXPECT_FALSE(DecodeBrowserFiles(filesPayload.substr(0, n))) << n;
  for (std::size_t n = 0; n < pagesPayload.size(); ++n) EXPECT_FALSE(DecodeWorkPages(pagesPayload.substr(0, n))) << n;
  const std::string header = pagesPayload.substr(0, pagesPayload.find('\n') - 1);
  for (const std::string body : {"1\n3:1 -\n", "1\n5:1 2 3\n", "1\n99999999999999999999:x\n", "99999999\n", "1\n3:1 2\nx"})
    EXPECT_FALSE(DecodeWorkPages(header + body)) << body;
}

}  // namespace
}  // namespace tessel
