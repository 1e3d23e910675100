// Two small controls that show one page of a work file fitted into
// themselves, drawn by the layout drawing: PagePreviewCtrl (the file
// browsers) and MarkPreviewCtrl (the mark pages), which also offers the
// mark's nine anchor points and shows a text label itself, drawn by the
// text mark element, in place of a page. Each keeps a layout set of its own with one
// layout, the file and one bare page element (no frame, no name); the set
// belongs to no document. A file stays added while its pages are shown one
// after another, so that a page costs the same in a small and a large
// file, and is read again when it changed on disk. Every file added is
// removed again, so the work file registry lets it go when nothing else
// uses it. Both draw through the program's off-screen picture when they
// are handed it, else through one that controls outside the program share.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "tessel/model/DocWorkFile.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/ViewMapper.h"
#include "tessel/panes/marks/PreviewFit.h"

namespace tessel {

class CPageElement;
class CPageLayout;
class ScreenPicture;
class CTextMarkElement;

// The private set, its one layout and what it shows.
class PreviewContent {
public:
  explicit PreviewContent(double layoutSize);
  ~PreviewContent();
  PreviewContent(const PreviewContent&) = delete;
  PreviewContent& operator=(const PreviewContent&) = delete;

  // Adds the file and, when it has that page, a bare element for it. True
  // when an element exists; a file that opens but lacks the page stays
  // added (it is the control's work file) without an element. The file
  // stays added for the next page of the same path and separation, unless
  // it changed on disk meanwhile; a file that changed while another holder
  // keeps its old reading is not shown.
  bool Show(const std::string& path, int pageIndex, int separated, int sizeType);
  // Whether an element is shown and its file is still as it was read.
  bool Current() const;
  // Gives the element the size type and the absolute quarter turns, puts
  // it at (0, 0) and the layout to its size. The size in millimetres.
  std::pair<double, double> Turn(int sizeType, int orientation);
  // Removes the element and the file.
  void Clear();
  // Removes the element alone.
  void RemoveElement();

  CPageLayoutSet& Set() { return set_; }
  CPageLayout& Layout() const { return *layout_; }
  CPageElement* Element() const { return element_; }
  const DocWorkFileRef& WorkFile() const { return file_; }

private:
  CPageLayoutSet set_;
  CPageLayout* layout_;
  DocWorkFileRef file_;
  std::string path_;  // as the file was asked for
  ElementRef elementRef_;
  CPageElement* element_ = nullptr;
};

// Draws the layout of `content` into `widget` through `screen` (null: the
// shared picture of controls outside the program), clipped to `picture`
// (client pixels); the rest is left to the caller. Nothing happens when
// there is no picture.
void DrawPreview(QWidget& widget, QPainter& painter, const CPageLayout& layout, const ViewMapper& mapper,
                 const IRect& picture, ScreenPicture* screen);

class PagePreviewCtrl : public QWidget {
public:
  // `screen`: the program's picture, or null (see DrawPreview).
  explicit PagePreviewCtrl(QWidget* parent = nullptr, ScreenPicture* screen = nullptr);
  ~PagePreviewCtrl() override;

  // Shows page `pageIndex` (from 0) of the work file at `path`; 1 when a
  // page is shown, 0 for an empty path, a file that is not a work file, a
  // page it does not have or a file that changed on disk while something
  // else holds what was read of it (the control is empty then).
  int ShowPage(const std::string& path, int pageIndex, int separated, int orientation, int sizeType);
  // Applies the size type and orientation to the page shown and fits it.
  void FitPage(int sizeType, int orientation);
  void Clear();
  // A line said in place of a page (for a file that has none to show);
  // empty for none. Showing a page, or clearing, takes it away.
  void SetNotice(const QString& notice);
  const QString& Notice() const { return notice_; }
  // The shown file as a new counted reference; null when none.
  DocWorkFileRef WorkFile() const { return content_.WorkFile(); }
  // Width and height of the page's source box of kind 0, then of kind 1;
  // false (nothing written) when no page is shown.
  bool GetPageBoxSizes(double& fullW, double& fullH, double& boxW, double& boxH) const;

  // What is drawn: the page's rectangle in client pixels (empty when
  // nothing is shown) and the mapping.
  IRect PictureRect() const { return picture_; }
  const ViewMapper& Mapper() const { return mapper_; }
  const CPageLayout& Layout() const { return content_.Layout(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  PreviewContent content_;
  ViewMapper mapper_;
  IRect picture_;
  QString notice_;
  ScreenPicture* screen_;
};

class MarkPreviewCtrl : public QWidget {
  Q_OBJECT
public:
  // `screen`: the program's picture, or null (see DrawPreview).
  explicit MarkPreviewCtrl(QWidget* parent = nullptr, ScreenPicture* screen = nullptr);
  ~MarkPreviewCtrl() override;

  // Twice its smallest height: a mark page is as tall as it asks to be
  // (it scrolls inside Mark Settings), and the picture should be seen.
  QSize sizeHint() const override { return {minimumWidth(), 2 * minimumHeight()}; }

  // Shows page `pageIndex` of the work file at `path` turned by
  // `rotation` quarter turns, with (x, y) (0..2 each) the chosen point.
  void Load(const std::string& path, int separated, int pageIndex, int rotation, int sizeType, int x, int y);
  // A new size type and turn for the loaded page; refits.
  void Fit(int sizeType, int rotation);
  // Shows a text label as the mark prints it in place of a page: `text`
  // in the marks' face at `fontSize` points, turned by `rotation` quarter
  // turns, with (x, y) the chosen point. Nothing for an empty text.
  void ShowLabel(const std::string& text, double fontSize, int rotation, int x, int y);
  void Unload();
  // While off no points are drawn or hit.
  void SetPointsOffered(bool on);
  bool PointsOffered() const { return pointsOffered_; }

  std::pair<int, int> ChosenPoint() const { return {chosenX_, chosenY_}; }
  bool Loaded() const { return content_.Element() != nullptr || label_; }
  // The page's rectangle and the points' positions (client pixels); empty
  // when nothing is shown.
  std::optional<PreviewFit> Picture() const { return fit_; }
  const MarkPoints& Points() const { return points_; }
  const CPageLayout& Layout() const { return content_.Layout(); }
  bool OverPoint() const { return overPoint_; }

Q_SIGNALS:
  // The chosen point changed by a click (the owner's notification).
  void pointChosen(int x, int y);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  void Refit();
  std::optional<std::pair<int, int>> Hit(int x, int y) const;

  PreviewContent content_;
  ElementRef label_;  // the text label shown in place of a page, if any
  ViewMapper mapper_;
  int sizeType_ = 0, rotation_ = 0;
  int chosenX_ = 0, chosenY_ = 0;
  bool pointsOffered_ = true;
  bool overPoint_ = false;
  std::optional<PreviewFit> fit_;
  MarkPoints points_;
  ScreenPicture* screen_;
};

}  // namespace tessel
