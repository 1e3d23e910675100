// Files and Work Files pages dropped on the layout view (offscreen, drag
// events built by hand with the formats the desktop and the panes put into
// a drag): what the view shows while they hover, and where they land.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QPainter>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "q5/tests/RunQ5.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/drawing/ScreenPicture.h"
#include "tessel/app/frame/MessageBoxDlg.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/app/layoutview/DragFormats.h"
#include "tessel/app/layoutview/ViewPlacer.h"
#include "tessel/app/tests/DocumentWindowsFixture.h"
#include "tessel/model/DocWorkFile.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutOperations.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/PageElementFixtures.h"
#include "tessel/model/tests/RecordingUiSink.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using M = ViewMapper;
using test::PageFixtures;

const PageFixtures& Fixtures() {
  static const PageFixtures fixtures;
  return fixtures;
}

QMimeData* Urls(const std::vector<std::string>& paths) {
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
  mime->setUrls(urls);
  return mime;
}

QMimeData* Payload(const char* format, const std::string& bytes) {
  auto* mime = new QMimeData;
  mime->setData(QLatin1String(format), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return mime;
}

class LayoutDropsTest : public ScriptedPanesTest {
protected:

  // A manual job with a 600 x 400 mm layout, plain placement defaults and
  // a gutter of 5 mm; with `files` the fixtures' work files in it.
  void Open(bool files) {
    view = dynamic_cast<CViewPlacer*>(ShowNewManualJob());
    ASSERT_NE(view, nullptr);
    CPageLayoutSet& s = Set();
    s.GetCurrentLayout()->SetSize(600, 400);
    s.gutter = 5;
    test::PlainPlacementDefaults(s);
    if (files) Fixtures().AddAll(s);
    view->OnUpdate(kHintZoomToFit, 0);
    view->OnUpdate(kHintRedraw, 0);
    QApplication::processEvents();
    client = view->Client();
  }
  CPageLayoutSet& Set() { return view->GetDocument().GetLayoutSet(); }
  CDocumentTESSEL& Doc() { return view->GetDocument(); }
  QPoint At(double x, double y) const {
    const ViewMapper& m = view->Mapper();
    return {m.DocToDeviceX(x, M::kNoDocOrigin, M::kClient, M::kRoundX),
            m.DocToDeviceY(y, M::kNoDocOrigin, M::kClient, M::kRoundY)};
  }

  // The drag's events as the window system sends them; each tells whether
  // the view took it, and as what.
  bool Enter(QMimeData* mime, QPoint at, Qt::KeyboardModifiers keys = {}) {
    mime_.reset(mime);
    QDragEnterEvent e(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, keys);
    QApplication::sendEvent(client, &e);
    action = e.dropAction();
    return e.isAccepted();
  }
  bool Move(QPoint at, Qt::KeyboardModifiers keys = {}) {
    QDragMoveEvent e(at, Qt::CopyAction | Qt::MoveAction, mime_.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(client, &e);
    return e.isAccepted();
  }
  bool Drop(QPoint at, Qt::KeyboardModifiers keys = {}) {
    QDropEvent e(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime_.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(client, &e);
    QApplication::processEvents();
    return e.isAccepted();
  }
  void Leave() {
    QDragLeaveEvent e;
    QApplication::sendEvent(client, &e);
  }

  // The page elements, in the order of the current layout's list, then
  // the pasteboard's.
  std::vector<const CPageElement*> Pages() {
    std::vector<const CPageElement*> out;
    for (const CElementRefList* list : {&Set().GetCurrentLayout()->OwnElements(), &Set().Pasteboard()})
      for (const ElementRef& e : *list)
        if (auto* page = dynamic_cast<const CPageElement*>(e.get())) out.push_back(page);
    return out;
  }

  CViewPlacer* view = nullptr;
  QWidget* client = nullptr;
  std::unique_ptr<QMimeData> mime_;
  Qt::DropAction action = Qt::IgnoreAction;
};

// A one-page file shows its rectangle under the pointer and lands under
// it; two files show none and are placed from the top left; the drop is
// one step that undo takes back with the files it added.
TEST_F(LayoutDropsTest, FilesFromTheDesktop) {
  ASSERT_NO_FATAL_FAILURE(Open(false));
  const PageFixtures& f = Fixtures();
  ASSERT_TRUE(Enter(Urls({f.plain}), At(300, 200)));
  EXPECT_EQ(action, Qt::CopyAction) << "never a move: the source keeps its file";
  EXPECT_EQ(view->MouseState(), kMouseDropOneFile);
  // 210 x 297 mm centred on the pointer.
  DRect r = view->DragRect();
  EXPECT_NEAR(r.Width(), 210, 0.01);
  EXPECT_NEAR(r.Height(), 297, 0.01);
  EXPECT_NEAR((r.x0 + r.x1) / 2, 300, 1);
  EXPECT_NEAR((r.y0 + r.y1) / 2, 200, 1);
  EXPECT_EQ(view->Feedback().kind, PlacerFeedback::kRect);
  // It follows the pointer; across the layout's edge it is kept inside.
  ASSERT_TRUE(Move(At(200, 250)));
  EXPECT_NEAR(view->DragRect().x0, 95, 1);
  EXPECT_LE(view->DragRect().y1, 400);
  EXPECT_GT(view->DragRect().y1, 397);
  ASSERT_TRUE(Move(At(200, 150)));
  r = view->DragRect();
  EXPECT_TRUE(Drop(At(200, 150)));
  EXPECT_EQ(view->MouseState(), kMouseIdle);
  EXPECT_EQ(view->Feedback().kind, PlacerFeedback::kNone);
  ASSERT_EQ(Pages().size(), 1u);
  EXPECT_DOUBLE_EQ(Pages()[0]->GetX(), r.x0);
  EXPECT_DOUBLE_EQ(Pages()[0]->GetY(), r.y0);
  ASSERT_EQ(Set().WorkFiles().size(), 1u);
  ASSERT_EQ(Doc().GetUndoPosition(), 0);
  EXPECT_EQ(Doc().GetOperation(0)->GetName(), "Add page(s)");

  // Two files: no rectangle, placed automatically beside the first page.
  ASSERT_TRUE(Enter(Urls({f.tinyRgb, f.wide}), At(100, 100)));
  EXPECT_EQ(view->MouseState(), kMouseDropFiles);
  ASSERT_TRUE(Move(At(120, 100)));
  EXPECT_EQ(view->Feedback().kind, PlacerFeedback::kNone);
  EXPECT_TRUE(view->DragRect().IsEmpty());
  EXPECT_TRUE(Drop(At(120, 100)));
  EXPECT_EQ(Pages().size(), 3u);
  EXPECT_EQ(Set().WorkFiles().size(), 3u);
  EXPECT_EQ(Doc().GetUndoPosition(), 1);
  EXPECT_TRUE(paneDialogs.calls.empty());
  Doc().OnEditUndo(0);
  EXPECT_EQ(Pages().size(), 1u);
  EXPECT_EQ(Set().WorkFiles().size(), 1u);
  Doc().OnEditUndo(0);
  EXPECT_EQ(Pages().size(), 0u);
  EXPECT_EQ(Set().WorkFiles().size(), 0u);
}

// Another drawing in the program's shared picture while a page hovers
// (the File Browser's preview, repainted as the drag passes over it) never
// shows through the rectangle's erased edges: the window shows a clean
// repaint outside the rectangle, and the layout is drawn once to take the
// picture back, not again for each step after.
TEST_F(LayoutDropsTest, FeedbackAfterAnotherDrawingInThePicture) {
  ASSERT_NO_FATAL_FAILURE(Open(false));
  ASSERT_TRUE(Enter(Urls({Fixtures().plain}), At(300, 200)));
  QApplication::processEvents();
  const QRect area(QPoint(0, 0), client->size());
  const QColor foreign(255, 0, 255);
  ScreenPicture& picture = CTesselApp::Instance()->Picture();
  {
    QPainter painter(&picture.Image());
    painter.fillRect(area, foreign);
  }
  picture.Present({0, 0, area.width(), area.height()});
  const int draws = view->DrawCount();
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(Move(At(300 + 15 * i, 200 + 5 * i)));
    QApplication::processEvents();
  }
  EXPECT_EQ(view->DrawCount(), draws + 1);
  ASSERT_EQ(view->Feedback().kind, PlacerFeedback::kRect);
  const QRect last = view->Feedback().rect.adjusted(-1, -1, 1, 1);
  // What the window holds now, against a clean repaint.
  const QPoint origin = client->mapTo(client->window(), QPoint(0, 0));
  const QImage shown = client->screen()
                           ->grabWindow(client->window()->winId(), origin.x(), origin.y(), area.width(), area.height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  Leave();
  QApplication::processEvents();
  const QImage clean = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), clean.size());
  int wrong = 0;
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x)
      if (!last.contains(x, y) && shown.pixel(x, y) != clean.pixel(x, y)) ++wrong;
  EXPECT_EQ(wrong, 0);
}

// What offers no drop: another program's pane formats, URLs that are not
// local files, folders; a file that went away while it hovered places
// nothing. A file that is no work file is taken, and its drop names it.
TEST_F(LayoutDropsTest, WhatIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Open(true));
  const fs::path folder = folder_.path() / "drops";
  fs::create_directories(folder);
  const std::string text = (folder / "text.pdf").string();
  std::ofstream(text) << "%PDF-1.4 not really\n";
  std::string foreignPages = EncodeWorkPages({{PageFixtures::plainId, 0}});
  foreignPages.replace(foreignPages.find(ProcessDragToken()), ProcessDragToken().size(), std::string(32, 'f'));
  std::string foreignFiles = EncodeBrowserFiles({Fixtures().plain});
  foreignFiles.replace(foreignFiles.find(ProcessDragToken()), ProcessDragToken().size(), std::string(32, 'f'));
  auto remote = [] {
    auto* mime = new QMimeData;
    mime->setUrls({QUrl(QStringLiteral("https://example.org/page.pdf")), QUrl(QStringLiteral("smb://host/p.pdf"))});
    return mime;
  };
  struct Case {
    const char* what;
    std::function<QMimeData*()> mime;
  };
  const Case cases[] = {
      {"another program's pages", [&] { return Payload(kMimeDragWorkFiles, foreignPages); }},
      {"another program's files", [&] { return Payload(kMimeBrowserFiles, foreignFiles); }},
      {"pages the document lacks", [] { return Payload(kMimeDragWorkFiles, EncodeWorkPages({{4242, 0}})); }},
      {"remote URLs", remote},
      {"a folder", [&] { return Urls({folder.string()}); }},
      {"plain text", [] {
         auto* mime = new QMimeData;
         mime->setText(QStringLiteral("/tmp/a.pdf"));
         return mime;
       }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Enter(c.mime(), At(300, 200))) << c.what;
    EXPECT_EQ(view->MouseState(), kMouseIdle) << c.what;
    EXPECT_FALSE(Move(At(310, 200))) << c.what;
    EXPECT_FALSE(Drop(At(310, 200))) << c.what;
  }
  EXPECT_EQ(Doc().GetOperationCount(), 0);

  // Not a work file: the warning names it; nothing added, no step.
  QString warning;
  dialogs.Push([&warning](QDialog& d) {
    warning = dynamic_cast<MessageBoxDlg&>(d).TextField()->toPlainText();
    d.done(1);
  });
  EXPECT_TRUE(Enter(Urls({text}), At(300, 200)));
  EXPECT_EQ(view->MouseState(), kMouseDropFiles);
  EXPECT_EQ(view->Feedback().kind, PlacerFeedback::kNone);
  EXPECT_TRUE(Drop(At(310, 200)));
  EXPECT_TRUE(dialogs.Done());
  EXPECT_TRUE(warning.contains(QString::fromStdString(text))) << warning.toStdString();
  EXPECT_EQ(Doc().GetOperationCount(), 0);
  EXPECT_EQ(view->MouseState(), kMouseIdle);

  // Hovering, then gone: nothing placed, no step.
  const std::string copy = (folder / "copy.pdf").string();
  fs::copy_file(Fixtures().tinyRgb, copy);
  ASSERT_TRUE(Enter(Urls({copy}), At(300, 200)));
  fs::remove(copy);
  EXPECT_TRUE(Drop(At(300, 200)));
  EXPECT_EQ(Doc().GetOperationCount(), 0);
  EXPECT_EQ(view->MouseState(), kMouseIdle);

  // Leaving the view ends the hover.
  ASSERT_TRUE(Enter(Urls({Fixtures().plain}), At(300, 200)));
  EXPECT_EQ(view->Feedback().kind, PlacerFeedback::kRect);
  Leave();
  EXPECT_EQ(view->MouseState(), kMouseIdle);
  EXPECT_EQ(view->Feedback().kind, PlacerFeedback::kNone);
}

// Pages of the Work Files pane: one follows the pointer, with Alt it lands
// exactly (also partly outside), on the pasteboard it stays; several are
// placed automatically, and when the layout is full the answer to the
// question decides.
TEST_F(LayoutDropsTest, PagesFromTheWorkFilesPane) {
  ASSERT_NO_FATAL_FAILURE(Open(true));
  const std::string one = EncodeWorkPages({{PageFixtures::plainId, 0}});
  // Alt: across the edge, not pushed inside.
  ASSERT_TRUE(Enter(Payload(kMimeDragWorkFiles, one), At(550, 300), Qt::AltModifier));
  EXPECT_EQ(view->MouseState(), kMouseDropOnePage);
  ASSERT_TRUE(Move(At(560, 300), Qt::AltModifier));
  const DRect r = view->DragRect();
  EXPECT_GT(r.x1, 600);
  EXPECT_TRUE(Drop(At(560, 300), Qt::AltModifier));
  ASSERT_EQ(Pages().size(), 1u);
  EXPECT_DOUBLE_EQ(Pages()[0]->GetX(), r.x0);
  EXPECT_DOUBLE_EQ(Pages()[0]->GetY(), r.y0);
  Doc().OnEditUndo(0);

  // Wholly on the pasteboard: not moved by the free-place search.
  const IRect area = view->LayoutArea();
  const QPoint outside(area.left - 10, area.top - 10);
  ASSERT_TRUE(client->rect().contains(outside));
  ASSERT_TRUE(Enter(Payload(kMimeDragWorkFiles, EncodeWorkPages({{PageFixtures::tinyRgbId, 0}})), outside));
  const DRect board = view->DragRect();
  ASSERT_LT(board.x1, 0);
  EXPECT_TRUE(Drop(outside));
  ASSERT_EQ(Pages().size(), 1u);
  EXPECT_DOUBLE_EQ(Pages()[0]->GetX(), board.x0);
  EXPECT_LT(Pages()[0]->GetY(), 0);
  Doc().OnEditUndo(0);

  // Five 210 x 297 pages: two fit; continue on the next layout, asked once.
  const std::vector<DraggedWorkPage> five(5, DraggedWorkPage{PageFixtures::plainId, 0});
  paneDialogs.notEnoughPlace = {kPlaceOnNextLayout};
  ASSERT_TRUE(Enter(Payload(kMimeDragWorkFiles, EncodeWorkPages(five)), At(300, 200)));
  EXPECT_EQ(view->MouseState(), kMouseDropPages);
  EXPECT_TRUE(Drop(At(300, 200)));
  EXPECT_EQ(paneDialogs.calls, std::vector<std::string>{"not enough place"});
  EXPECT_EQ(Set().GetLayoutCount(), 3);
  int placed = 0;
  for (int i = 0; i < Set().GetLayoutCount(); ++i) placed += Set().GetLayout(i)->CountElements(CPageLayout::kOwnElements);
  EXPECT_EQ(placed, 5);
  // One step; its undo removes the pages and the layouts made.
  Doc().OnEditUndo(0);
  EXPECT_EQ(Set().GetLayoutCount(), 1);
  EXPECT_EQ(Pages().size(), 0u);

  // Cancelled: the pages placed so far stay, in one step.
  paneDialogs.calls.clear();
  ASSERT_TRUE(Enter(Payload(kMimeDragWorkFiles, EncodeWorkPages(five)), At(300, 200)));
  EXPECT_TRUE(Drop(At(300, 200)));
  EXPECT_EQ(paneDialogs.calls, std::vector<std::string>{"not enough place"});
  EXPECT_EQ(Pages().size(), 2u);
  EXPECT_EQ(Set().GetLayoutCount(), 1);
  Doc().OnEditUndo(0);
  EXPECT_EQ(Pages().size(), 0u);

  // Onto a full layout, cancelled at once: nothing placed, and the undo and
  // redo lists as the drop found them (the undone gutter still to redo).
  Doc().OnEditRedo(0);
  ASSERT_EQ(Pages().size(), 2u);
  ASSERT_EQ(Doc().Execute(std::make_unique<COpChangeGutter>(&Set(), 8, Set().gutter, 0)), 1);
  Doc().OnEditUndo(0);
  const int steps = Doc().GetOperationCount(), undoAt = Doc().GetUndoPosition(), redoAt = Doc().GetRedoPosition();
  ASSERT_GE(redoAt, 0);
  const std::string redoName = Doc().GetOperation(redoAt)->GetName();
  paneDialogs.calls.clear();
  ASSERT_TRUE(Enter(Payload(kMimeDragWorkFiles, EncodeWorkPages({{PageFixtures::plainId, 0}, {PageFixtures::plainId, 0}})),
                    At(300, 200)));
  EXPECT_TRUE(Drop(At(300, 200)));
  EXPECT_EQ(paneDialogs.calls, std::vector<std::string>{"not enough place"});
  EXPECT_EQ(Pages().size(), 2u);
  EXPECT_EQ(Doc().GetOperationCount(), steps);
  EXPECT_EQ(Doc().GetUndoPosition(), undoAt);
  ASSERT_EQ(Doc().GetRedoPosition(), redoAt);
  EXPECT_EQ(Doc().GetOperation(redoAt)->GetName(), redoName);
  Doc().OnEditRedo(0);
  EXPECT_DOUBLE_EQ(Set().gutter, 8);
}

// A page the converter wrote from PostScript, dropped as a URL: the view
// shows it (its red), and the saved document opens with it in place.
TEST_F(LayoutDropsTest, AConvertedPageDroppedShowsAndIsSaved) {
  ASSERT_NO_FATAL_FAILURE(Open(false));
  const fs::path folder = folder_.path() / "q5";
  fs::create_directories(folder);
  q5_test::write_file(folder / "red.ps",
                      "<< /PageSize [595 842] >> setpagedevice 1 0 0 setrgbcolor 100 200 395 442 rectfill showpage\n");
  const q5_test::Q5Run run =
      q5_test::run_q5(folder, {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/o=red", "red.ps"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string pdf = (folder / "red.pdf").string();
  ASSERT_TRUE(fs::exists(pdf)) << run.out;

  auto redPixels = [&] {
    const QImage image = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        red += qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80;
      }
    return red;
  };
  EXPECT_EQ(redPixels(), 0);
  ASSERT_TRUE(Enter(Urls({pdf}), At(300, 200)));
  EXPECT_EQ(view->MouseState(), kMouseDropOneFile);
  const DRect r = view->DragRect();
  EXPECT_TRUE(Drop(At(300, 200)));
  ASSERT_EQ(Pages().size(), 1u);
  QApplication::processEvents();
  EXPECT_GT(redPixels(), 1000) << "the dropped page shows";

  const std::string saved = (folder_.path() / "dropped.tsl").string();
  ASSERT_TRUE(Doc().OnSaveDocument(saved));
  test::RecordingUiSink sink;
  CDocumentTESSEL reopened(sink);
  ASSERT_TRUE(reopened.OnOpenDocument(saved));
  const CPageLayoutSet& set = reopened.GetLayoutSet();
  ASSERT_EQ(set.WorkFiles().size(), 1u);
  EXPECT_EQ(set.WorkFiles()[0]->workFile->path, fs::canonical(pdf).string());
  ASSERT_EQ(set.GetLayoutCount(), 1);
  ASSERT_EQ(set.GetLayout(0)->OwnElements().GetCount(), 1u);
  const CLayoutElement* page = set.GetLayout(0)->OwnElements()[0];
  EXPECT_NEAR(page->GetX(), r.x0, 0.001);
  EXPECT_NEAR(page->GetY(), r.y0, 0.001);
  reopened.OnCloseDocument();
}

}  // namespace
}  // namespace tessel
