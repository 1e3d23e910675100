// The page and mark preview controls as real widgets: the private layout
// takes the page's size, turns and resizes refit, the preview's pixels
// land in the fitted rectangle for every turn, the nine points pick and
// tell, bad files leave an empty control, and every file shown is let go.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "q5/tests/RunQ5.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/tests/PageElementFixtures.h"
#include "tessel/model/tests/WorkFileFixtures.h"
#include "tessel/panes/marks/PreviewCtrls.h"

namespace tessel {
namespace {

const test::PageFixtures& Fixtures() {
  static const test::PageFixtures fixtures;
  return fixtures;
}

QImage Shot(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }
QRgb Face(const QWidget& w) { return w.palette().color(QPalette::Button).rgb(); }

bool Registered(const std::string& path) {
  const auto paths = RegisteredWorkFilePaths();
  const std::string canonical = std::filesystem::weakly_canonical(path).string();
  return std::find(paths.begin(), paths.end(), canonical) != paths.end();
}

// Every pixel of the shot is the control's face colour.
::testing::AssertionResult OnlyFace(QWidget& w) {
  const QImage image = Shot(w);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != Face(w))
        return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " is " << std::hex << image.pixel(x, y);
  return ::testing::AssertionSuccess();
}

TEST(PagePreviewCtrlTest, LayoutTakesThePageSizeAndAResizeShowsItUpright) {
  PagePreviewCtrl ctrl;
  ctrl.resize(240, 240);
  ctrl.show();
  EXPECT_DOUBLE_EQ(ctrl.Layout().GetWidth(), 200);
  ASSERT_EQ(ctrl.ShowPage(Fixtures().plain, 0, 0, 0, 0), 1);
  EXPECT_NEAR(ctrl.Layout().GetWidth(), 210, 0.01);
  EXPECT_NEAR(ctrl.Layout().GetHeight(), 297, 0.01);
  // Fitted with the view's 10-px margins, centred.
  const IRect upright = ctrl.PictureRect();
  EXPECT_EQ(upright.top, 10);
  EXPECT_EQ(upright.bottom, 230);
  EXPECT_NEAR((upright.left + upright.right) / 2.0, 120, 1);
  double fw = 0, fh = 0, bw = 0, bh = 0;
  ASSERT_TRUE(ctrl.GetPageBoxSizes(fw, fh, bw, bh));
  EXPECT_NEAR(fw, 210, 0.01);
  EXPECT_NEAR(fh, 297, 0.01);
  // Kind 1 of a page is its bounding box: 20 pt in from every edge.
  EXPECT_NEAR(bw, (595.28 - 40) * 25.4 / 72, 0.01);
  EXPECT_NEAR(bh, (841.89 - 40) * 25.4 / 72, 0.01);
  DocWorkFileRef file = ctrl.WorkFile();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->PageCount(), 1u);

  // A quarter turn lays it on its side; a resize shows it upright again.
  ASSERT_EQ(ctrl.ShowPage(Fixtures().plain, 0, 0, 1, 0), 1);
  EXPECT_NEAR(ctrl.Layout().GetWidth(), 297, 0.01);
  EXPECT_NEAR(ctrl.Layout().GetHeight(), 210, 0.01);
  EXPECT_GT(ctrl.PictureRect().Width(), ctrl.PictureRect().Height());
  ctrl.resize(260, 240);
  EXPECT_NEAR(ctrl.Layout().GetWidth(), 210, 0.01);
  EXPECT_LT(ctrl.PictureRect().Width(), ctrl.PictureRect().Height());

  // An empty path: 0, nothing shown, the face only.
  EXPECT_EQ(ctrl.ShowPage("", 0, 0, 0, 0), 0);
  EXPECT_FALSE(ctrl.WorkFile());
  EXPECT_FALSE(ctrl.GetPageBoxSizes(fw, fh, bw, bh));
  EXPECT_TRUE(ctrl.PictureRect().IsEmpty());
  EXPECT_TRUE(OnlyFace(ctrl));
  // The reference handed out keeps the file alive until it goes.
  EXPECT_TRUE(Registered(Fixtures().plain));
  file = DocWorkFileRef();
  EXPECT_FALSE(Registered(Fixtures().plain));
}

TEST(PagePreviewCtrlTest, PreviewPixelsLandInTheFittedRectangleForEveryTurn) {
  // The 4 x 3 RGB preview: each source pixel is a cell of the picture;
  // its centre shows that pixel's colour after the page's turn.
  constexpr int W = 4, H = 3;
  PagePreviewCtrl ctrl;
  ctrl.resize(200, 180);
  ctrl.show();
  for (int sizeType : {0, 1}) {
    for (int turn = 0; turn < 4; ++turn) {
      SCOPED_TRACE(::testing::Message() << "size type " << sizeType << ", turn " << turn);
      ASSERT_EQ(ctrl.ShowPage(Fixtures().tinyRgb, 0, 0, turn, sizeType), 1);
      const IRect r = ctrl.PictureRect();
      const bool side = turn % 2 == 1;
      const int cols = side ? H : W, rows = side ? W : H;
      const double cw = static_cast<double>(r.Width()) / cols, ch = static_cast<double>(r.Height()) / rows;
      EXPECT_NEAR(cw, ch, 1.0);
      const QImage shot = Shot(ctrl);
      for (int sy = 0; sy < H; ++sy) {
        for (int sx = 0; sx < W; ++sx) {
          // Clockwise quarter turns.
          int dx = sx, dy = sy;
          if (turn == 1) dx = H - 1 - sy, dy = sx;
          if (turn == 2) dx = W - 1 - sx, dy = H - 1 - sy;
          if (turn == 3) dx = sy, dy = W - 1 - sx;
          const auto p = test::PageFixtures::RgbPixel(sx, sy);
          const int px = r.left + static_cast<int>((dx + 0.5) * cw), py = r.top + static_cast<int>((dy + 0.5) * ch);
          EXPECT_EQ(shot.pixel(px, py) & 0xffffffu, qRgb(p.r, p.g, p.b) & 0xffffffu) << sx << "," << sy;
        }
      }
      // Around the picture: the face colour.
      EXPECT_EQ(shot.pixel(r.left - 2, (r.top + r.bottom) / 2), Face(ctrl));
      EXPECT_EQ(shot.pixel((r.left + r.right) / 2, r.bottom + 1), Face(ctrl));
      EXPECT_EQ(shot.pixel(1, 1), Face(ctrl));
    }
  }
}

// A page the converter wrote, shown in a 300 x 300 control, looks like the
// outside renderer's picture of the same page scaled into the same place.
// The converter's previews are grey by default: the renderer draws grey.
TEST(PagePreviewCtrlTest, AConvertedPageLooksAsTheRendererDrawsIt) {
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  const std::filesystem::path folder = test::NewFixtureFolder();
  // 100 x 100 mm: four coloured quarters and a black bar.
  q5_test::write_file(folder / "quarters.ps",
                      "<< /PageSize [283.46 283.46] >> setpagedevice\n"
                      "1 0 0 setrgbcolor 0 141.73 141.73 141.73 rectfill\n"
                      "0 0.6 0 setrgbcolor 141.73 141.73 141.73 141.73 rectfill\n"
                      "0 0 1 setrgbcolor 0 0 141.73 141.73 rectfill\n"
                      "1 0.9 0 setrgbcolor 141.73 0 141.73 141.73 rectfill\n"
                      "0 setgray 40 120 200 40 rectfill showpage\n");
  const q5_test::Q5Run run = q5_test::run_q5(folder, {"/r=2540", "/findtrim", "/ppdf", "quarters.ps"});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const std::string path = (folder / "quarters.pdf").string();
  const std::string base = (folder / "render").string();
  ASSERT_EQ(std::system(("pdftoppm -gray -r 72 -singlefile -f 1 -l 1 '" + path + "' '" + base + "'").c_str()), 0);
  const QImage render(QString::fromStdString(base + ".pgm"));
  ASSERT_FALSE(render.isNull());

  PagePreviewCtrl ctrl;
  ctrl.resize(300, 300);
  ctrl.show();
  ASSERT_EQ(ctrl.ShowPage(path, 0, 0, 0, 0), 1);
  const IRect r = ctrl.PictureRect();
  ASSERT_EQ(r.Width(), 280);
  const QImage shot = Shot(ctrl).copy(r.left, r.top, static_cast<int>(r.Width()), static_cast<int>(r.Height()));
  const QImage expected = render.scaled(shot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
  // Edges may fall a pixel apart; the mean stays small.
  double sum = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb a = shot.pixel(x, y), b = expected.pixel(x, y);
      sum += std::abs(qGray(a) - qGray(b));
    }
  }
  const double mean = sum / (static_cast<double>(shot.width()) * shot.height());
  EXPECT_LT(mean, 6.0) << "mean grey difference";
  // And it is not an empty picture: the quarters differ as the colours do
  // (red, green, blue, yellow by their brightness).
  const int red = qGray(shot.pixel(20, 20)), green = qGray(shot.pixel(260, 20));
  const int blue = qGray(shot.pixel(20, 260)), yellow = qGray(shot.pixel(260, 260));
  EXPECT_LT(blue + 20, red);
  EXPECT_LT(red, green);
  EXPECT_LT(green + 60, yellow);
}

TEST(PagePreviewCtrlTest, BadFilesAndPagesShowAnEmptyControl) {
  const std::filesystem::path folder = test::NewFixtureFolder();
  const std::string missing = (folder / "missing.pdf").string();
  const std::string plainPdf = (folder / "plain.pdf").string();
  {
    test::RawWorkFile raw;
    raw.stamp = false;
    raw.trailer.clear();
    std::filesystem::copy_file(test::WriteRawWorkFile(folder, "unstamped", raw), plainPdf);
  }
  const std::string garbage = (folder / "garbage.pdf").string();
  std::ofstream(garbage) << "%PDF-1.4\n1 0 obj << /Type /Catalog \x01\x02 trailer <<>>\n";
  const std::string fifo = (folder / "fifo.pdf").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string dir = folder.string();
  struct Case {
    std::string path;
    int page;
  };
  const Case cases[] = {{missing, 0}, {plainPdf, 0}, {garbage, 0}, {fifo, 0},
                        {dir, 0},     {Fixtures().plain, 1}, {Fixtures().plain, -1}};
  PagePreviewCtrl page;
  page.resize(120, 120);
  MarkPreviewCtrl mark;
  mark.resize(120, 120);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " page " + std::to_string(c.page));
    ASSERT_EQ(page.ShowPage(Fixtures().tinyRgb, 0, 0, 0, 0), 1);
    EXPECT_EQ(page.ShowPage(c.path, c.page, 0, 0, 0), 0);
    EXPECT_TRUE(page.PictureRect().IsEmpty());
    EXPECT_TRUE(OnlyFace(page));
    mark.Load(c.path, 0, c.page, 0, 0, 1, 1);
    EXPECT_FALSE(mark.Loaded());
    EXPECT_FALSE(mark.Picture());
    QSignalSpy told(&mark, &MarkPreviewCtrl::pointChosen);
    QTest::mouseClick(&mark, Qt::LeftButton, {}, QPoint(7, 7));
    EXPECT_EQ(told.count(), 0);
    EXPECT_TRUE(OnlyFace(mark));
  }
  // A page whose only preview cannot be read is shown and painted without
  // its picture.
  EXPECT_EQ(page.ShowPage(Fixtures().damaged, 0, 0, 0, 0), 1);
  const QImage damaged = Shot(page);
  EXPECT_EQ(damaged.pixel(1, 1), Face(page));
  mark.Load(Fixtures().damaged, 0, 0, 0, 0, 1, 1);
  EXPECT_TRUE(mark.Loaded());
  EXPECT_FALSE(Shot(mark).isNull());
  // A page beyond the file keeps the file (its page count is asked for).
  EXPECT_EQ(page.ShowPage(Fixtures().plain, 3, 0, 0, 0), 0);
  ASSERT_TRUE(page.WorkFile());
  EXPECT_EQ(page.WorkFile()->PageCount(), 1u);
}

TEST(PagePreviewCtrlTest, EveryFileShownIsLetGo) {
  const std::string path = Fixtures().tinyGray;
  {
    PagePreviewCtrl ctrl;
    ctrl.resize(60, 60);
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(ctrl.ShowPage(path, 0, i % 2, i % 4, 0), 1);
      ctrl.Clear();
    }
    EXPECT_FALSE(Registered(path));
    ASSERT_EQ(ctrl.ShowPage(path, 0, 0, 0, 0), 1);
    EXPECT_TRUE(Registered(path));
  }
  EXPECT_FALSE(Registered(path));
  {
    MarkPreviewCtrl mark;
    mark.resize(60, 60);
    for (int i = 0; i < 100; ++i) mark.Load(path, 0, 0, i % 4, 0, 0, 0);
    EXPECT_TRUE(Registered(path));
  }
  EXPECT_FALSE(Registered(path));
}

// Stepping through a file's pages keeps it open: adding it for every page
// read every page record each time, so a preview cost the size of the file.
// A file written anew while it is shown is read again or not shown, never
// drawn as it was.
TEST(PagePreviewCtrlTest, TheShownFileStaysOpenUntilItChangesOnDisk) {
  namespace fs = std::filesystem;
  const fs::path folder = test::NewFixtureFolder();
  const std::string path = (folder / "shown.pdf").string();
  // Replaced by a rename (a new file) or written over in place.
  auto replace = [&](const std::string& by) {
    const fs::path next = folder / "next.pdf";
    fs::copy_file(by, next, fs::copy_options::overwrite_existing);
    fs::rename(next, path);
  };
  auto overwrite = [&](const std::string& by) {
    std::ifstream in(by, std::ios::binary);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << in.rdbuf();
  };
  fs::copy_file(Fixtures().plates, path);
  PagePreviewCtrl ctrl;
  ctrl.resize(120, 120);
  ASSERT_EQ(ctrl.ShowPage(path, 0, 0, 0, 0), 1);
  const CDocWorkFile* first = ctrl.WorkFile().get();
  for (int page : {3, 1, 2, 0}) {
    ASSERT_EQ(ctrl.ShowPage(path, page, 0, 0, 0), 1);
    EXPECT_EQ(ctrl.WorkFile().get(), first) << "page " << page;
  }
  // Shown separated it is another view of the file: added anew.
  ctrl.ShowPage(path, 0, 1, 0, 0);
  ASSERT_TRUE(ctrl.WorkFile());
  EXPECT_EQ(ctrl.WorkFile()->separated, 1);

  struct Change {
    const char* what;
    std::function<void(const std::string&)> change;
  };
  const Change changes[] = {{"replaced", replace}, {"written over", overwrite}};
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.change(Fixtures().plates);
    ASSERT_EQ(ctrl.ShowPage(path, 0, 0, 0, 0), 1);
    ASSERT_EQ(ctrl.WorkFile()->PageCount(), 4u);
    c.change(Fixtures().plain);
    // The page shown is not painted from the old reading.
    EXPECT_TRUE(OnlyFace(ctrl));
    EXPECT_EQ(ctrl.ShowPage(path, 3, 0, 0, 0), 0);
    ASSERT_TRUE(ctrl.WorkFile());
    EXPECT_EQ(ctrl.WorkFile()->PageCount(), 1u);
    ASSERT_EQ(ctrl.ShowPage(path, 0, 0, 0, 0), 1);
    EXPECT_FALSE(OnlyFace(ctrl));
  }

  // While a document holds the old reading the file cannot be read again
  // here: the control shows nothing until the document lets it go.
  CPageLayoutSet document;
  ASSERT_TRUE(document.AddWorkFile(path, 77, 0));
  ASSERT_EQ(ctrl.ShowPage(path, 0, 0, 0, 0), 1);
  replace(Fixtures().plates);
  EXPECT_EQ(ctrl.ShowPage(path, 0, 0, 0, 0), 0);
  EXPECT_TRUE(OnlyFace(ctrl));
  MarkPreviewCtrl mark;
  mark.resize(120, 120);
  mark.Load(path, 0, 0, 0, 0, 1, 1);
  EXPECT_FALSE(mark.Loaded());
  document.RemoveWorkFile(77);
  ASSERT_EQ(ctrl.ShowPage(path, 3, 0, 0, 0), 1);
  EXPECT_EQ(ctrl.WorkFile()->PageCount(), 4u);
  ctrl.Clear();
  EXPECT_FALSE(Registered(path));
}

class MarkPreviewCtrlTest : public ::testing::Test {
protected:
  MarkPreviewCtrlTest() {
    mark.resize(200, 200);
    mark.show();
  }
  // The move is sent straight to the control: on a real window system
  // QTest's move goes through the pointer and arrives later.
  void Move(int x, int y) {
    const QPointF at(x, y);
    QMouseEvent move(QEvent::MouseMove, at, mark.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&mark, &move);
  }
  void Click(int x, int y) {
    Move(x, y);
    QTest::mouseClick(&mark, Qt::LeftButton, {}, QPoint(x, y));
  }
  MarkPreviewCtrl mark;
};

TEST_F(MarkPreviewCtrlTest, PointsFitTurnPickAndTell) {
  struct Case {
    const char* what;
    std::string path;
    int rotation;
    IRect picture;
  };
  // 185 px of room: the A4 page (210 x 297), the same turned, the 8 x 1 mm
  // bar upright and turned (narrow: the outer points spread).
  const Case cases[] = {
      {"A4", Fixtures().plain, 0, {34, 7, 165, 192}},
      {"A4 turned", Fixtures().plain, 1, {7, 34, 192, 165}},
      {"bar", Fixtures().wide, 0, {7, 88, 192, 111}},
      {"bar turned", Fixtures().wide, 1, {88, 7, 111, 192}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mark.Load(c.path, 0, 0, c.rotation, 0, 0, 0);
    ASSERT_TRUE(mark.Loaded());
    ASSERT_TRUE(mark.Picture());
    EXPECT_EQ(mark.Picture()->rect, c.picture);
    const MarkPoints& p = mark.Points();
    for (int i = 0; i < 3; i += 2) {
      EXPECT_GE(std::abs(p.x[i] - p.x[1]), 8);
      EXPECT_GE(std::abs(p.y[i] - p.y[1]), 8);
    }
    EXPECT_EQ(p.x[1], (c.picture.left + c.picture.right) / 2);
    EXPECT_EQ(p.y[1], (c.picture.top + c.picture.bottom) / 2);
    // Drawn: the chosen point filled black, the others hollow.
    const QImage shot = Shot(mark);
    EXPECT_EQ(shot.pixel(p.x[0], p.y[0]), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(p.x[0] + 4, p.y[0] + 4), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(p.x[2], p.y[2]), Face(mark));
    EXPECT_EQ(shot.pixel(p.x[2] + 2, p.y[2]), qRgb(0, 0, 0));
  }

  // Fit turns the loaded page: width and height swap, the points follow.
  mark.Load(Fixtures().plain, 0, 0, 0, 0, 1, 1);
  const MarkPoints before = mark.Points();
  mark.Fit(0, 1);
  EXPECT_EQ(mark.Picture()->rect, (IRect{7, 34, 192, 165}));
  EXPECT_NE(mark.Points().x, before.x);
  EXPECT_NEAR(mark.Layout().GetWidth(), 297, 0.01);

  // Clicks: another point tells once, the chosen one and beside the
  // points nothing.
  QSignalSpy told(&mark, &MarkPreviewCtrl::pointChosen);
  const MarkPoints& p = mark.Points();
  Click(p.x[1] + 3, p.y[1] - 3);
  EXPECT_EQ(told.count(), 0) << "the chosen point";
  Click(p.x[1] + 20, p.y[1]);
  EXPECT_EQ(told.count(), 0) << "beside the points";
  Click(p.x[2] + 4, p.y[2] + 4);
  ASSERT_EQ(told.count(), 1);
  EXPECT_EQ(told.at(0).at(0).toInt(), 2);
  EXPECT_EQ(told.at(0).at(1).toInt(), 2);
  EXPECT_EQ(mark.ChosenPoint(), (std::pair{2, 2}));
  EXPECT_EQ(Shot(mark).pixel(p.x[2], p.y[2]), qRgb(0, 0, 0));
  Click(p.x[2], p.y[2]);
  EXPECT_EQ(told.count(), 1);

  // The cursor: the pick cursor over a point, the arrow elsewhere.
  Move(p.x[0], p.y[0]);
  EXPECT_TRUE(mark.OverPoint());
  EXPECT_EQ(mark.cursor().shape(), Qt::BitmapCursor);
  Move(p.x[1] + 20, p.y[1]);
  EXPECT_FALSE(mark.OverPoint());
  EXPECT_EQ(mark.cursor().shape(), Qt::ArrowCursor);

  // Points off: nothing drawn, nothing hit.
  mark.SetPointsOffered(false);
  Click(p.x[0], p.y[0]);
  EXPECT_EQ(told.count(), 1);
  EXPECT_FALSE(mark.OverPoint());
  const QImage off = Shot(mark);
  EXPECT_EQ(off.pixel(p.x[2] + 6, p.y[2] + 6), Face(mark)) << "outside the page, where the square was";
  EXPECT_EQ(mark.ChosenPoint(), (std::pair{2, 2}));

  // Unload: the face only.
  mark.Unload();
  EXPECT_FALSE(mark.Loaded());
  EXPECT_TRUE(OnlyFace(mark));
}

TEST_F(MarkPreviewCtrlTest, ATinyControlShowsNothing) {
  mark.resize(15, 40);
  mark.Load(Fixtures().plain, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(mark.Loaded());
  EXPECT_FALSE(mark.Picture());
  EXPECT_TRUE(OnlyFace(mark));
  mark.resize(60, 60);
  ASSERT_TRUE(mark.Picture());
  EXPECT_FALSE(mark.Picture()->rect.IsEmpty());
}

}  // namespace
}  // namespace tessel
