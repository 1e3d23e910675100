// The signature tree view: the "Imposition" tab of a job document. On the
// left the tree of the job's signature instances ("%d: %s", the instance's
// first sequence number and the signature's name, every item expanded),
// on the right the picture of the chosen instance, with a splitter between
// them that keeps the tree between one eighth and seven eighths of the
// width. When the job has errors their lines replace both and the tab reads
// "Imposition (%d error!)". Hint 5 refreshes: argument 1 fills the tree
// anew, 0 only gives its items the new signatures. The selection and the
// first visible item come back by their texts; the error list keeps its
// selection and top row.
#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include "tessel/app/frame/ChildFrame.h"
#include "tessel/imposition/Signature.h"
#include "tessel/imposition/SignatureNode.h"
#include "tessel/model/DeviceRect.h"
#include "tessel/model/DrawingTypes.h"

class QListWidget;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessel {

class ImpositionJob;
class QtFontMetrics;
class SignaturePictureArea;

class CViewSignatureTree final : public DocumentView {
public:
  CViewSignatureTree(CDocumentTESSEL& document, const QtFontMetrics& fonts);

  // Lays the instances out and fills the tree.
  void OnInitialUpdate() override;
  // Hint 5 refreshes (rebuilding with a non-zero argument); any other hint
  // paints the picture again.
  void OnUpdate(int hint, long argument) override;

  // With errors: the error list alone, refilled with its selection and top
  // row kept, and the error count in the tab's title. Otherwise the tree
  // (filled anew or rebound), the selection and first visible item found
  // again by their sequence number and name ("3: S"), and the title
  // "Imposition". An item the run list does not fill shows its blanks too.
  void Refresh(bool rebuild);
  // Depth first from `start` (the first top-level item when null) through
  // its following siblings: the first item with exactly this sequence
  // number and name ("3: S"), whatever blank-page count it shows.
  QTreeWidgetItem* FindItemByText(const QString& text, QTreeWidgetItem* start = nullptr) const;
  // The item whose signature the picture shows (none: nothing drawn); its
  // sequence number and name are remembered and the scroll ranges follow its extent.
  void SelectItem(QTreeWidgetItem* item);
  // The instance signature an item carries (none for null).
  static SignatureRef ItemSignature(const QTreeWidgetItem* item);

  QTreeWidget* Tree() const { return tree_; }
  QListWidget* ErrorList() const { return errors_; }
  QSplitter* Splitter() const { return splitter_; }
  QAbstractScrollArea* PictureArea() const;
  QWidget* Picture() const;
  bool ShowsErrors() const;
  QTreeWidgetItem* SelectedItem() const { return selected_; }
  const QString& SelectedText() const { return selectedText_; }
  // The first scrolled-to content pixel of the picture.
  IPoint ScrollPosition() const;
  // The signatures the last paint drew: 0 or 1.
  int DrawnSignatures() const { return drawnSignatures_; }
  // The job of the document, or null.
  ImpositionJob* Job() const;

  static constexpr Rgb kBackground{192, 192, 192};
  static constexpr int kSplitterWidth = 4;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class SignaturePictureArea;
  void PaintPicture(QPaintEvent* event);
  // Every instance of the tree, depth first, laid out for the picture.
  void LayoutSignatures();
  void FillTree(QTreeWidgetItem* parent, const SignatureNodeList& nodes, int runPageCount);
  // Gives the items in tree order the nodes' signatures; false when items
  // and nodes do not pair up.
  bool Rebind(QTreeWidgetItem* parent, const SignatureNodeList& nodes, int runPageCount);
  void ShowErrors(bool shown);
  void SetTitle(const QString& title);
  // The splitter's limits for the current width.
  void KeepSplitterLimits();

  const QtFontMetrics& fonts_;
  QStackedWidget* stack_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  SignaturePictureArea* picture_ = nullptr;
  QListWidget* errors_ = nullptr;
  QTreeWidgetItem* selected_ = nullptr;
  QString selectedText_;
  int errorSelection_ = -1;
  int errorTop_ = 0;
  bool forwardSelection_ = true;
  bool splitterPlaced_ = false;
  int drawnSignatures_ = 0;
};

}  // namespace tessel
