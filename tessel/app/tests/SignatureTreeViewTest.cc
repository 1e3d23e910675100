// The signature tree view on real jobs (a work file fixture, signatures
// and run pages through the undo list): the tree and the picture of the
// chosen instance against the raster fake, the splitter's limits, the
// error list in place of both, and refreshes that keep what the operator
// looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/templateview/TrimSizeBar.h"
#include "tessel/app/templateview/ViewSignatureTree.h"
#include "tessel/app/templateview/ViewTemplate.h"
#include "tessel/app/tests/DocumentWindowsFixture.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/JobOperation.h"
#include "tessel/imposition/RunListOperations.h"
#include "tessel/imposition/SheetImageMark.h"
#include "tessel/imposition/TemplateDrawing.h"
#include "tessel/imposition/TemplateOperations.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/ScreenBuffer.h"
#include "tessel/model/tests/RasterDrawingContext.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

constexpr int kPagesId = 601;

// A signature "S" of one single-sided sheet, its pages in a row.
SignatureRef PagesSignature(ImpositionTemplate* tpl, int pages) {
  SignatureRef signature(new Signature(tpl));
  signature->SetName("S");
  auto sheet = std::make_unique<TemplateSheet>(signature.get());
  sheet->SetPendingDimensions(kSingleSided, 1, pages);
  sheet->ApplyDimensions(true);
  for (int i = 0; i < pages; ++i) sheet->SetPageNumber(i, kFront, i + 1);
  signature->AddSheet(std::move(sheet));
  return signature;
}

class SignatureTreeViewTest : public DocumentWindowsTest {
protected:
  // A new job over a four-page work file (trim 190 x 277 mm) with one
  // signature of `signaturePages` pages bound by `method`, the "Imposition"
  // tab shown; `runPages` pages are then added through the undo list.
  CViewSignatureTree& JobWithPages(int runPages, int method = kSaddleStitched, int signaturePages = 8) {
    Start();
    Frame().resize(900, 700);
    EXPECT_TRUE(Run(cmd::kNewImpositionJob));
    auto* view = dynamic_cast<CViewSignatureTree*>(Active()->Container().View(2));
    EXPECT_NE(view, nullptr);
    workfile_fixtures::WorkFile four;
    four.pages.resize(4);
    CPageLayoutSet& set = Doc().GetLayoutSet();
    EXPECT_TRUE(set.AddWorkFile(test::WriteWorkFixture(test::NewFixtureFolder(), "pages", four), kPagesId, 0));
    ImpositionJob& job = *view->Job();
    job.Template().SetTrimWidth(190);
    job.Template().SetTrimHeight(277);
    job.Template().InsertSignature(PagesSignature(&job.Template(), signaturePages), -1);
    EXPECT_EQ(job.SetBinding(method, false, 2, 0, false), 1);
    Active()->Container().setCurrentIndex(2);
    AddPages(runPages);
    return *view;
  }
  CDocumentTESSEL& Doc() { return Active()->Document(); }
  void AddPages(int n) {
    std::vector<int> pairs;
    for (int i = 0; i < n; ++i) pairs.insert(pairs.end(), {kPagesId, i % 4});
    EXPECT_EQ(Doc().Execute(std::make_unique<COpAddRunListEntries>(&Doc().GetLayoutSet(), pairs,
                                                                    std::vector<int>{}, -1)),
              1);
    QApplication::processEvents();
  }
  QString Title() { return TabText(Active(), 2); }

  // Every item's text in tree order, with its depth.
  static std::vector<std::string> Items(const QTreeWidget& tree) {
    std::vector<std::string> out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* parent, int depth) {
      for (int i = 0; i < parent->childCount(); ++i) {
        out.push_back(std::string(static_cast<std::size_t>(depth), ' ') + parent->child(i)->text(0).toStdString());
        walk(parent->child(i), depth + 1);
      }
    };
    walk(tree.invisibleRootItem(), 0);
    return out;
  }
};

// The share of the picture's pixels that are the raster fake's for the
// same call (text is drawn in other fonts), and how many are not
// background.
double Agreement(CViewSignatureTree& view, const Signature& signature, int* painted) {
  const QImage shown = view.Picture()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const IPoint scroll = view.ScrollPosition();
  const int w = view.Picture()->width(), h = view.Picture()->height();
  ScreenBuffer content(scroll.x + w, scroll.y + h);
  content.Fill(CViewSignatureTree::kBackground);
  RasterDrawingContext dc(content);
  DrawTemplateSheet(signature, dc, true, nullptr, nullptr);
  long same = 0;
  *painted = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb s = shown.pixel(x, y);
      const Rgb e = content.Pixel(scroll.x + x, scroll.y + y);
      same += qRed(s) == e.r && qGreen(s) == e.g && qBlue(s) == e.b;
      *painted += !(e == CViewSignatureTree::kBackground);
    }
  return double(same) / (double(w) * h);
}

TEST_F(SignatureTreeViewTest, TreeOfInstancesAndThePictureOfTheChosenOne) {
  CViewSignatureTree& view = JobWithPages(24);
  // A saddle-stitched chain: each instance inside the one before.
  EXPECT_EQ(Items(*view.Tree()), (std::vector<std::string>{"1: S", " 2: S", "  3: S"}));
  EXPECT_TRUE(view.Tree()->topLevelItem(0)->isExpanded());
  EXPECT_TRUE(view.Tree()->topLevelItem(0)->child(0)->isExpanded());
  EXPECT_FALSE(view.ShowsErrors());
  EXPECT_EQ(Title(), "Imposition");
  // The first item is chosen at first, and every item holds its instance.
  QTreeWidgetItem* first = view.Tree()->topLevelItem(0);
  ASSERT_EQ(view.SelectedItem(), first);
  const ImpositionJob& job = *view.Job();
  EXPECT_EQ(CViewSignatureTree::ItemSignature(first).get(), job.Tree()[0]->signature.get());

  // Choosing the innermost instance draws it as the model draws it.
  QTreeWidgetItem* inner = first->child(0)->child(0);
  view.Tree()->setCurrentItem(inner);
  ASSERT_EQ(view.SelectedItem(), inner);
  const SignatureRef signature = CViewSignatureTree::ItemSignature(inner);
  ASSERT_TRUE(signature);
  ASSERT_GT(view.Picture()->width(), 150);
  int painted = 0;
  EXPECT_GT(Agreement(view, *signature, &painted), 0.985);
  EXPECT_EQ(view.DrawnSignatures(), 1);
  EXPECT_GT(painted, view.Picture()->width() * view.Picture()->height() / 20);
  // The scroll ranges follow the instance's extent.
  const ViewBox& box = signature->GetViewBox();
  EXPECT_EQ(view.PictureArea()->horizontalScrollBar()->maximum(), std::max(0, box.right - view.Picture()->width()));
  EXPECT_EQ(view.PictureArea()->verticalScrollBar()->maximum(),
            std::max(0, box.bottom - 2 - view.Picture()->height()));

  // No selection draws nothing.
  view.Tree()->setCurrentItem(nullptr);
  EXPECT_EQ(view.SelectedItem(), nullptr);
  EXPECT_TRUE(view.SelectedText().isEmpty());
  const QImage empty = view.Picture()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(view.DrawnSignatures(), 0);
  for (int y = 0; y < empty.height(); y += 7)
    for (int x = 0; x < empty.width(); x += 7) ASSERT_EQ(empty.pixel(x, y), qRgb(192, 192, 192)) << x << "," << y;
}

// A run list that does not fill the last signature: its item says how many
// blank pages fill it up, as the run list grows and in either binding; the
// selection stays on the item while its count changes.
TEST_F(SignatureTreeViewTest, AnUnderfullSignatureSaysHowManyBlankPagesItGets) {
  CViewSignatureTree& view = JobWithPages(15, kPerfectBound, 16);
  const struct Step {
    const char* name;
    int addPages;
    int method;
    std::vector<std::string> items;
  } steps[] = {
      {"one page short", 0, kPerfectBound, {"1: S (1 blank page)"}},
      {"filled evenly", 17, kPerfectBound, {"1: S", "2: S"}},
      {"40 pages on 16-page signatures", 8, kPerfectBound, {"1: S", "2: S", "3: S (8 blank pages)"}},
      // The outermost instance holds the last pages, and with them the blanks.
      {"saddle-stitched, the outermost short", 0, kSaddleStitched, {"1: S (8 blank pages)", " 2: S", "  3: S"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.addPages) AddPages(step.addPages);
    if (view.Job()->Template().GetBindingMethod() != step.method) {
      ASSERT_EQ(view.Job()->SetBinding(step.method, false, 2, 0, false), 1);
      view.Refresh(true);
    }
    EXPECT_EQ(Items(*view.Tree()), step.items);
  }
  view.Tree()->setCurrentItem(view.Tree()->topLevelItem(0)->child(0));
  view.Tree()->setCurrentItem(view.Tree()->topLevelItem(0));
  AddPages(3);
  EXPECT_EQ(Items(*view.Tree()), (std::vector<std::string>{"1: S (5 blank pages)", " 2: S", "  3: S"}));
  EXPECT_EQ(view.SelectedText(), QStringLiteral("1: S"));
  ASSERT_NE(view.SelectedItem(), nullptr);
  EXPECT_EQ(view.SelectedItem()->text(0), QStringLiteral("1: S (5 blank pages)"));
}

TEST_F(SignatureTreeViewTest, TheSplitterKeepsTheTreeBetweenAnEighthAndSevenEighths) {
  CViewSignatureTree& view = JobWithPages(8);
  QSplitter& splitter = *view.Splitter();
  const int width = splitter.width();
  ASSERT_GT(width, 400);
  EXPECT_FALSE(splitter.opaqueResize());
  // At first the two halves share the width.
  EXPECT_NEAR(view.Tree()->width(), (width - CViewSignatureTree::kSplitterWidth) / 2, 1);
  QSplitterHandle* handle = splitter.handle(1);
  const QPoint grip(handle->width() / 2, handle->height() / 2);
  // Dragged far out either way, the handle stops at the limits.
  for (const int x : {-width, width}) {
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(grip.x() + x, grip.y()), handle->mapToGlobal(QPointF(grip.x() + x, grip.y())),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(grip.x() + x, grip.y()));
    QApplication::processEvents();
    const int tree = view.Tree()->width();
    EXPECT_GE(tree, width / 8) << x;
    EXPECT_LE(tree, width - width / 8) << x;
    EXPECT_NE(tree, (width - CViewSignatureTree::kSplitterWidth) / 2) << "the drag moved the handle";
  }
  EXPECT_EQ(handle->cursor().shape(), Qt::SplitHCursor);
}

// F6 and Shift+F6 move the focus to the next and previous pane of the
// split, round either way; on the layout tab, which has no split, they are
// disabled.
TEST_F(SignatureTreeViewTest, F6MovesTheFocusBetweenTheSplitPanes) {
  CViewSignatureTree& view = JobWithPages(8);
  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  view.Tree()->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(view.Tree()->hasFocus());
  const auto press = [](Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, modifiers);
  };
  const auto inPicture = [&view] {
    QWidget* focus = QApplication::focusWidget();
    return focus == view.PictureArea() || view.PictureArea()->isAncestorOf(focus);
  };
  press(Qt::NoModifier);
  EXPECT_TRUE(inPicture());
  press(Qt::NoModifier);
  EXPECT_TRUE(view.Tree()->hasFocus());
  press(Qt::ShiftModifier);
  EXPECT_TRUE(inPicture());
  press(Qt::ShiftModifier);
  EXPECT_TRUE(view.Tree()->hasFocus());

  Active()->Container().setCurrentIndex(0);
  QApplication::processEvents();
  const CommandChain chain = Frame().Registry().CurrentChain();
  EXPECT_FALSE(RouteUpdate(chain, cmd::kNextPane).Enabled());
  EXPECT_FALSE(RouteUpdate(chain, cmd::kPreviousPane).Enabled());
}

TEST_F(SignatureTreeViewTest, ErrorsReplaceTheTreeAndTheSelectionComesBackByItsText) {
  CViewSignatureTree& view = JobWithPages(24);
  QTreeWidgetItem* second = view.Tree()->topLevelItem(0)->child(0);
  view.Tree()->setCurrentItem(second);
  ASSERT_EQ(view.SelectedText(), "2: S");

  // A trim width the pages do not have: only the error list, the count in
  // the title, nothing drawn.
  CPageLayoutSet* set = &Doc().GetLayoutSet();
  ASSERT_EQ(Doc().Execute(std::make_unique<COpChangeTrimWidth>(set, 100)), 1);
  QApplication::processEvents();
  const ImpositionJob& job = *view.Job();
  ASSERT_GT(job.Errors().ErrorCount(), 0);
  EXPECT_TRUE(view.ShowsErrors());
  EXPECT_TRUE(view.ErrorList()->isVisible());
  EXPECT_FALSE(view.Tree()->isVisible());
  EXPECT_EQ(Title(), QStringLiteral("Imposition (%1 error!)").arg(job.Errors().ErrorCount()));
  ASSERT_EQ(view.ErrorList()->count(), static_cast<int>(job.Errors().Lines().size()));
  EXPECT_EQ(view.ErrorList()->item(0)->text().toStdString(), job.Errors().Lines()[0]);
  EXPECT_EQ(view.SelectedItem(), nullptr);

  // The list keeps its chosen row through a refresh.
  view.ErrorList()->setCurrentRow(1);
  view.Refresh(true);
  EXPECT_EQ(view.ErrorList()->currentRow(), 1);

  // Undo: the tree returns with the same instance chosen.
  ASSERT_TRUE(Run(cmd::kEditUndo));
  QApplication::processEvents();
  EXPECT_FALSE(view.ShowsErrors());
  EXPECT_TRUE(view.Tree()->isVisible());
  EXPECT_EQ(Title(), "Imposition");
  ASSERT_NE(view.SelectedItem(), nullptr);
  EXPECT_EQ(view.SelectedItem()->text(0), "2: S");
  EXPECT_EQ(view.Tree()->currentItem(), view.SelectedItem());
  EXPECT_EQ(Items(*view.Tree()).size(), 3u);
}

TEST_F(SignatureTreeViewTest, AVeryLongErrorLineAndTheListsTopRowSurviveARefresh) {
  CViewSignatureTree& view = JobWithPages(60, kPerfectBound, 4);
  // Every page misfits a trim width of 100 mm: a line each.
  ASSERT_EQ(Doc().Execute(std::make_unique<COpChangeTrimWidth>(&Doc().GetLayoutSet(), 100)), 1);
  QApplication::processEvents();
  ASSERT_TRUE(view.ShowsErrors());
  QListWidget& list = *view.ErrorList();
  ASSERT_GT(list.count(), 40);
  list.scrollToItem(list.item(20), QAbstractItemView::PositionAtTop);
  const int top = list.indexAt(QPoint(0, 0)).row();
  ASSERT_GT(top, 0);
  Doc().GetSink().UpdateAllViews(Doc(), kHintSignatureTree, 1);
  EXPECT_EQ(list.indexAt(QPoint(0, 0)).row(), top);

  // A signature named with 100,000 characters and a page missing: its line
  // shows whole, and the list paints.
  ImpositionJob& job = *view.Job();
  const SignatureRef signature = job.Template().Signatures()[0];
  signature->SetName(std::string(100000, 'n'));
  signature->Sheet(0).SetPageNumber(3, kFront, 9);
  EXPECT_EQ(job.Rebuild(), 0);
  Doc().GetSink().UpdateAllViews(Doc(), kHintSignatureTree, 1);
  ASSERT_TRUE(view.ShowsErrors());
  bool found = false;
  for (int i = 0; i < list.count(); ++i) found = found || list.item(i)->text().size() > 100000;
  EXPECT_TRUE(found);
  EXPECT_FALSE(list.grab().isNull());
  EXPECT_EQ(Title(), QStringLiteral("Imposition (%1 error!)").arg(job.Errors().ErrorCount()));
}

TEST_F(SignatureTreeViewTest, RefreshesKeepTheFirstVisibleItemAndTheExpansion) {
  // Eighty instances side by side: taller than the tree.
  CViewSignatureTree& view = JobWithPages(320, kPerfectBound, 4);
  QTreeWidget& tree = *view.Tree();
  ASSERT_EQ(tree.topLevelItemCount(), 80);
  tree.scrollToItem(tree.topLevelItem(10), QAbstractItemView::PositionAtTop);
  ASSERT_EQ(tree.itemAt(0, 0)->text(0), "11: S");
  view.Refresh(true);
  EXPECT_EQ(tree.itemAt(0, 0)->text(0), "11: S");
  // FindItemByText goes depth first from a given item on.
  EXPECT_EQ(view.FindItemByText("12: S"), tree.topLevelItem(11));
  EXPECT_EQ(view.FindItemByText("12: S", tree.topLevelItem(20)), nullptr);
  EXPECT_EQ(view.FindItemByText("81: S"), nullptr);
}

TEST_F(SignatureTreeViewTest, ARefreshWithoutRebuildRebindsAndKeepsTheExpansion) {
  CViewSignatureTree& view = JobWithPages(24);
  QTreeWidget& tree = *view.Tree();
  QTreeWidgetItem* root = tree.topLevelItem(0);
  root->setExpanded(false);
  ImpositionJob& job = *view.Job();
  ASSERT_EQ(job.Rebuild(), 1);  // new instances, the same shape
  Doc().GetSink().UpdateAllViews(Doc(), kHintSignatureTree, 0);
  EXPECT_EQ(tree.topLevelItem(0), root) << "the items stay";
  EXPECT_FALSE(root->isExpanded());
  EXPECT_EQ(CViewSignatureTree::ItemSignature(root).get(), job.Tree()[0]->signature.get());
  EXPECT_EQ(CViewSignatureTree::ItemSignature(root->child(0)->child(0)).get(),
            job.Tree()[0]->children[0]->children[0]->signature.get());
  // A rebuild makes new, expanded items.
  Doc().GetSink().UpdateAllViews(Doc(), kHintSignatureTree, 1);
  EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
}

TEST_F(SignatureTreeViewTest, AddingRunPagesRebuildsTheTreeAndUndoBringsItBack) {
  CViewSignatureTree& view = JobWithPages(8, kPerfectBound);
  EXPECT_EQ(Items(*view.Tree()), std::vector<std::string>{"1: S"});
  AddPages(8);
  EXPECT_EQ(Items(*view.Tree()), (std::vector<std::string>{"1: S", "2: S"}));
  view.Tree()->setCurrentItem(view.Tree()->topLevelItem(1));
  ASSERT_TRUE(Run(cmd::kEditUndo));
  QApplication::processEvents();
  EXPECT_EQ(Items(*view.Tree()), std::vector<std::string>{"1: S"});
  // The chosen text is gone: nothing is chosen, nothing drawn.
  EXPECT_EQ(view.SelectedItem(), nullptr);
  // A node without its signature is left out.
  ImpositionJob& job = *view.Job();
  ASSERT_EQ(Doc().Execute(std::make_unique<COpAddRunListEntries>(&Doc().GetLayoutSet(),
                                                                  std::vector<int>{kPagesId, 0, kPagesId, 1,
                                                                                   kPagesId, 2, kPagesId, 3,
                                                                                   kPagesId, 0, kPagesId, 1,
                                                                                   kPagesId, 2, kPagesId, 3},
                                                                  std::vector<int>{}, -1)),
            1);
  ASSERT_EQ(job.Tree().size(), 2u);
  const_cast<SignatureNode&>(*job.Tree()[0]).signature = SignatureRef();
  view.Refresh(true);
  EXPECT_EQ(Items(*view.Tree()), std::vector<std::string>{"2: S"});
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

TEST_F(SignatureTreeViewTest, TrimWidthTypedInTheTemplateTabThenUndo) {
  CViewSignatureTree& view = JobWithPages(24);
  view.Tree()->setCurrentItem(view.Tree()->topLevelItem(0)->child(0));
  // The trim bar of the Template tab: 100 mm, a width the pages do not have.
  Active()->Container().setCurrentIndex(1);
  auto* templateView = dynamic_cast<CViewTemplate*>(Active()->Container().View(1));
  ASSERT_NE(templateView, nullptr);
  UnitEdit& width = templateView->TrimBar().WidthEdit();
  width.setFocus();
  width.setText(QStringLiteral("100"));
  QTest::keyClick(&width, Qt::Key_Return);
  QApplication::processEvents();
  // The Imposition tab clicked: the error list with its count.
  QTabBar* tabs = Active()->Container().tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  QApplication::processEvents();
  ASSERT_EQ(Active()->Container().currentIndex(), 2);
  EXPECT_TRUE(view.ShowsErrors());
  EXPECT_TRUE(view.ErrorList()->isVisible());
  EXPECT_EQ(Title(), QStringLiteral("Imposition (%1 error!)").arg(view.Job()->Errors().ErrorCount()));
  // The list has the focus (the tab's view hands it over); Ctrl+Z there
  // undoes: the tree with the same instance chosen.
  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  view.setFocus(Qt::MouseFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), view.ErrorList());
  QTest::keyClick(view.ErrorList(), Qt::Key_Z, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_FALSE(view.ShowsErrors());
  ASSERT_NE(view.SelectedItem(), nullptr);
  EXPECT_EQ(view.SelectedItem()->text(0), "2: S");
  EXPECT_EQ(Title(), "Imposition");
}

}  // namespace
}  // namespace tessel
