/*
 * Shows an imposition job's signatures as a tree beside a scrolled picture of the chosen one;
 * while the job has errors, a list of its error lines takes the place of both. Refresh is the hub.
 * It either fills the error list, or it rebinds the existing items to the new nodes, rebuilding
 * the tree when the shapes differ. It then lays out every signature for the picture's size and
 * reselects the item with the remembered identity. SelectItem sets the scroll ranges from that
 * signature's view box; PaintPicture draws only that signature, shifted by the scroll position.
 */
#include "tessel/app/templateview/ViewSignatureTree.h"

#include <QHeaderView>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/controls/QtCatalog.h"
#include "tessel/app/drawing/QtDrawingContext.h"
#include "tessel/app/drawing/QtFontMetrics.h"
#include "tessel/app/frame/ViewClientArea.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/JobOperation.h"
#include "tessel/imposition/SignatureInfo.h"
#include "tessel/imposition/TemplateDrawing.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/model/UiSink.h"

namespace tessel {

namespace {

// Holds an item's identity while its text carries a blank-page suffix; otherwise the text itself
// is the identity.
constexpr int kIdentityRole = Qt::UserRole + 1;

// A tree item holding its instance's signature, so that the item never
// outlives what it draws.
class SignatureItem final : public QTreeWidgetItem {
public:
  explicit SignatureItem(SignatureRef signature) : signature(std::move(signature)) {}
  SignatureRef signature;
};

// What an item is known by across refreshes: its sequence number and name,
// without the blank-page count that changes with the run list.
QString ItemIdentity(const Signature& signature) {
  return QStringLiteral("%1: %2").arg(signature.FirstSequence()).arg(QString::fromStdString(signature.Name()));
}

QString IdentityOf(const QTreeWidgetItem* item) {
  if (!item) return {};
  const QVariant identity = item->data(0, kIdentityRole);
  return identity.isValid() ? identity.toString() : item->text(0);
}

// Shows the identity, followed by the blank pages that fill up an instance
// the run list does not fill; only such an item keeps its identity apart.
// A new item (`fresh`) is only written; a shown one only where it changed.
void ShowItem(QTreeWidgetItem& item, const Signature& signature, int runPageCount, bool fresh) {
  const QString identity = ItemIdentity(signature);
  const std::string suffix = BlankPagesSuffix(signature, runPageCount);
  const QString text = suffix.empty() ? identity : identity + QString::fromStdString(suffix);
  if (fresh || item.text(0) != text) item.setText(0, text);
  // An item shown with a suffix keeps its bare identity in kIdentityRole. Once the suffix goes,
  // the role is cleared so that IdentityOf falls back to the text.
  if (!suffix.empty()) item.setData(0, kIdentityRole, identity);
  else if (!fresh && item.data(0, kIdentityRole).isValid()) item.setData(0, kIdentityRole, QVariant());
}


// The nodes the tree shows: those that hold a signature.
std::vector<const SignatureNode*> Shown(const SignatureNodeList& nodes) {
  std::vector<const SignatureNode*> out;
  for (const auto& node : nodes)
    if (node && node->signature) out.push_back(node.get());
  return out;
}

void CollectSignatures(const SignatureNodeList& nodes, std::vector<SignatureRef>& out) {
  for (const SignatureNode* node : Shown(nodes)) {
    // Depth first, the same order in which FillTree adds the items.
    out.push_back(node->signature);
    CollectSignatures(node->children, out);
  }
}


}  // namespace

// The picture of the chosen instance with its scroll bars.
class SignaturePictureArea final : public ViewClientArea {
public:
  SignaturePictureArea(CViewSignatureTree& view, QWidget* parent) : ViewClientArea(parent), view_(view) {
    setObjectName(QStringLiteral("SignaturePicture"));
    viewport()->setObjectName(QStringLiteral("SignatureClient"));
  }

protected:
  bool viewportEvent(QEvent* event) override {
    switch (event->type()) {
      // Painting belongs wholly to the view; returning true keeps the scroll area from handling it
      // too.
      case QEvent::Paint: view_.PaintPicture(static_cast<QPaintEvent*>(event)); return true;
      case QEvent::Resize:
        // A new viewport size changes the layout and the scroll ranges, so both are redone.
        // Returning false lets the scroll area still handle the resize.
        view_.LayoutSignatures();
        view_.SelectItem(view_.SelectedItem());
        return false;
      default: return QAbstractScrollArea::viewportEvent(event);
    }
  }

private:
  CViewSignatureTree& view_;
};

CViewSignatureTree::CViewSignatureTree(CDocumentTESSEL& document, const QtFontMetrics& fonts)
    : DocumentView(document, ViewKind::kImposition), fonts_(fonts) {
  setObjectName(QStringLiteral("ViewSignatureTree"));
  stack_ = new QStackedWidget(this);
  splitter_ = new QSplitter(Qt::Horizontal, stack_);
  splitter_->setObjectName(QStringLiteral("SignatureSplitter"));
  // A rubber band while dragging, the width applied on release.
  splitter_->setOpaqueResize(false);
  splitter_->setChildrenCollapsible(false);
  splitter_->setHandleWidth(kSplitterWidth);
  tree_ = new QTreeWidget(splitter_);
  tree_->setObjectName(QStringLiteral("SignatureTree"));
  tree_->setColumnCount(1);
  tree_->header()->hide();
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setDragDropMode(QAbstractItemView::NoDragDrop);
  picture_ = new SignaturePictureArea(*this, splitter_);
  splitter_->addWidget(tree_);
  splitter_->addWidget(picture_);
  // Only the picture grows when the splitter widens.
  splitter_->setStretchFactor(1, 1);
  // Splitter resizes and shows keep the tree's share limits in step with its width.
  splitter_->installEventFilter(this);
  errors_ = new QListWidget(stack_);
  errors_->setObjectName(QStringLiteral("ErrorList"));
  // Every line one row high, so that long lines are not measured.
  errors_->setUniformItemSizes(true);
  errors_->setTextElideMode(Qt::ElideRight);
  stack_->addWidget(splitter_);
  stack_->addWidget(errors_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(stack_);
  setFocusProxy(tree_);
  // A tree and a list box, not list views: Ctrl+Z and the other document
  // edit keys undo and copy there rather than being used up.
  KeepOnlyItsOwnEditKeys(tree_);
  KeepOnlyItsOwnEditKeys(errors_);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    // Refresh turns forwarding off while it rebuilds or rebinds items, so those changes select
    // nothing midway. It selects once, at the end.
    if (forwardSelection_) SelectItem(current);
  });
}

QAbstractScrollArea* CViewSignatureTree::PictureArea() const { return picture_; }
QWidget* CViewSignatureTree::Picture() const { return picture_->viewport(); }
bool CViewSignatureTree::ShowsErrors() const { return stack_->currentWidget() == errors_; }

IPoint CViewSignatureTree::ScrollPosition() const {
  return {picture_->horizontalScrollBar()->value(), picture_->verticalScrollBar()->value()};
}

ImpositionJob* CViewSignatureTree::Job() const { return JobOperation::JobOf(&GetDocument().GetLayoutSet()); }

SignatureRef CViewSignatureTree::ItemSignature(const QTreeWidgetItem* item) {
  // Null, and items not made as SignatureItem, have no signature.
  const auto* own = dynamic_cast<const SignatureItem*>(item);
  return own ? own->signature : SignatureRef();
}

void CViewSignatureTree::OnInitialUpdate() {
  LayoutSignatures();
  Refresh(true);
}

void CViewSignatureTree::OnUpdate(int hint, long argument) {
  if (hint == kHintSignatureTree) {
    // A nonzero argument asks for a full rebuild rather than a rebind.
    Refresh(argument != 0);
    return;
  }
  // Any other hint only repaints the picture.
  Picture()->update();
}

void CViewSignatureTree::Refresh(bool rebuild) {
  const ImpositionJob* job = Job();
  if (job && job->Errors().ErrorCount() > 0) {
    // Nothing is drawn, but the selected text stays for the tree's return.
    const QString remembered = selectedText_;
    SelectItem(nullptr);
    selectedText_ = remembered;
    if (errors_->count() > 0) {
      // The list's current row and top row are kept so the next error list opens at the same
      // place.
      errorSelection_ = errors_->currentRow();
      const QModelIndex top = errors_->indexAt(QPoint(0, 0));
      errorTop_ = top.isValid() ? top.row() : 0;
    }
    errors_->setUpdatesEnabled(false);
    errors_->clear();
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(job->Errors().Lines().size()));
    for (const std::string& line : job->Errors().Lines()) lines.push_back(QString::fromStdString(line));
    errors_->addItems(lines);
    if (errorSelection_ >= 0 && errorSelection_ < errors_->count()) errors_->setCurrentRow(errorSelection_);
    if (errorTop_ > 0 && errorTop_ < errors_->count())
      errors_->scrollToItem(errors_->item(errorTop_), QAbstractItemView::PositionAtTop);
    errors_->setUpdatesEnabled(true);
    ShowErrors(true);
    SetTitle(CatalogNumberText("LayoutView", 4, "Imposition (%d error!)", job->Errors().ErrorCount()));
    return;
  }
  // Leaving the error state, the list's place is remembered before it is emptied.
  if (errors_->count() > 0) {
    errorSelection_ = errors_->currentRow();
    const QModelIndex top = errors_->indexAt(QPoint(0, 0));
    errorTop_ = top.isValid() ? top.row() : 0;
    errors_->clear();
  }
  // The identity of the topmost item is kept so that the same item can be scrolled back to the top
  // afterwards.
  const QTreeWidgetItem* first = tree_->itemAt(0, 0);
  QString firstText = IdentityOf(first);
  // With no job, the tree is built from an empty static list.
  static const SignatureNodeList kNone;
  const SignatureNodeList& nodes = job ? job->Tree() : kNone;
  const int runPageCount = job ? job->RunPageCount() : 0;
  forwardSelection_ = false;
  // Items are reused when Rebind finds the same shape. Otherwise (a forced rebuild, an empty tree,
  // or a changed shape) the tree is rebuilt, and selected_ is dropped because its item is about to
  // be deleted.
  if (rebuild || tree_->topLevelItemCount() == 0 || !Rebind(tree_->invisibleRootItem(), nodes, runPageCount)) {
    selected_ = nullptr;
    tree_->clear();
    // Filled apart from the tree and added at once, then expanded in one
    // pass: item by item the tree would lay itself out each time.
    QTreeWidgetItem scratch;
    FillTree(&scratch, nodes, runPageCount);
    tree_->addTopLevelItems(scratch.takeChildren());
    tree_->expandAll();
  }
  LayoutSignatures();
  QTreeWidgetItem* root = tree_->topLevelItem(0);
  QString wanted = selectedText_;
  // With no remembered identity, the first top-level item is chosen; if the remembered identity is
  // gone, nothing is selected.
  if (wanted.isEmpty() && root) wanted = IdentityOf(root);
  QTreeWidgetItem* item = wanted.isEmpty() ? nullptr : FindItemByText(wanted);
  tree_->setCurrentItem(item);
  forwardSelection_ = true;
  SelectItem(item);
  if (firstText.isEmpty() && root) firstText = IdentityOf(root);
  if (QTreeWidgetItem* top = firstText.isEmpty() ? nullptr : FindItemByText(firstText))
    tree_->scrollToItem(top, QAbstractItemView::PositionAtTop);
  ShowErrors(false);
  SetTitle(CatalogQString("LayoutView", 3, "Imposition"));
}

void CViewSignatureTree::FillTree(QTreeWidgetItem* parent, const SignatureNodeList& nodes, int runPageCount) {
  for (const SignatureNode* node : Shown(nodes)) {
    auto* item = new SignatureItem(node->signature);
    ShowItem(*item, *node->signature, runPageCount, true);
    parent->addChild(item);
    FillTree(item, node->children, runPageCount);
  }
}

bool CViewSignatureTree::Rebind(QTreeWidgetItem* parent, const SignatureNodeList& nodes, int runPageCount) {
  const std::vector<const SignatureNode*> shown = Shown(nodes);
  // A different count of shown nodes at any level means the shape changed; the caller then
  // rebuilds.
  if (parent->childCount() != static_cast<int>(shown.size())) return false;
  for (int i = 0; i < parent->childCount(); ++i) {
    auto* item = dynamic_cast<SignatureItem*>(parent->child(i));
    if (!item) return false;
    // The item takes the new signature, so that it keeps alive what it draws.
    item->signature = shown[static_cast<std::size_t>(i)]->signature;
    ShowItem(*item, *item->signature, runPageCount, false);
    if (!Rebind(item, shown[static_cast<std::size_t>(i)]->children, runPageCount)) return false;
  }
  return true;
}

QTreeWidgetItem* CViewSignatureTree::FindItemByText(const QString& text, QTreeWidgetItem* start) const {
  if (!start) start = tree_->topLevelItem(0);
  QTreeWidgetItem* parent = start ? start->parent() : nullptr;
  if (!parent) parent = tree_->invisibleRootItem();
  // Searches depth first from `start` through its later siblings and their subtrees. With an empty
  // tree, the index starts at childCount, 0, and the loop never runs.
  for (int i = start ? parent->indexOfChild(start) : parent->childCount(); i >= 0 && i < parent->childCount(); ++i) {
    QTreeWidgetItem* item = parent->child(i);
    if (IdentityOf(item) == text) return item;
    if (item->childCount() > 0)
      if (QTreeWidgetItem* found = FindItemByText(text, item->child(0))) return found;
  }
  return nullptr;
}

void CViewSignatureTree::LayoutSignatures() {
  ImpositionJob* job = Job();
  // A job with errors is not laid out; the error list shows instead.
  if (!job || job->Errors().ErrorCount() > 0) return;
  std::vector<SignatureRef> signatures;
  CollectSignatures(job->Tree(), signatures);
  const QWidget* client = Picture();
  // Every signature in the tree is laid out for the client's current size, not only the selected
  // one.
  job->Template().LayoutForView(client->width(), client->height(), 0, 0, fonts_, &signatures);
}

void CViewSignatureTree::SelectItem(QTreeWidgetItem* item) {
  selected_ = item;
  const SignatureRef signature = ItemSignature(item);
  const QWidget* client = Picture();
  const int width = client->width(), height = client->height();
  int right = width, bottom = height;
  if (item) selectedText_ = IdentityOf(item);
  else selectedText_.clear();
  if (signature) {
    const ViewBox& box = signature->GetViewBox();
    right = std::max(box.right, width);
    // The ranges reach the box's right edge and two pixels short of its bottom, never less than
    // the client. A box bottom of 802 in a 500-pixel client gives a vertical range of 0 to 300.
    bottom = std::max(box.bottom - 2, height);
  }
  QScrollBar* h = picture_->horizontalScrollBar();
  QScrollBar* v = picture_->verticalScrollBar();
  h->setRange(0, std::max(0, right - width));
  // Page steps of at least 1 keep the bars valid for a client of no size.
  h->setPageStep(std::max(1, width));
  v->setRange(0, std::max(0, bottom - height));
  v->setPageStep(std::max(1, height));
  Picture()->update();
}

void CViewSignatureTree::PaintPicture(QPaintEvent* event) {
  QPainter painter(Picture());
  const QRect r = event->rect();
  painter.fillRect(r, QColor(kBackground.r, kBackground.g, kBackground.b));
  drawnSignatures_ = 0;
  const SignatureRef signature = ItemSignature(selected_);
  // drawnSignatures_ stays 0 when only the background is painted.
  if (!signature || ShowsErrors()) return;
  const IPoint scroll = ScrollPosition();
  painter.translate(-scroll.x, -scroll.y);
  // The dirty rectangle in content pixels. QRect's right() and bottom() are its last pixels, so 1
  // is added to give the edges just past them.
  const IRect visible{r.left() + scroll.x, r.top() + scroll.y, r.right() + 1 + scroll.x, r.bottom() + 1 + scroll.y};
  QtDrawingContext dc(painter, fonts_, visible);
  dc.SetViewportOrigin({-scroll.x, -scroll.y});
  DrawTemplateSheet(*signature, dc, true, nullptr, nullptr);
  drawnSignatures_ = 1;
}

void CViewSignatureTree::ShowErrors(bool shown) {
  QWidget* visible = shown ? static_cast<QWidget*>(errors_) : tree_;
  QWidget* hidden = shown ? static_cast<QWidget*>(tree_) : errors_;
  // The focus given to the view goes to what it shows, and moves along
  // when the two change places under it.
  const bool moveFocus = hidden->hasFocus();
  setFocusProxy(visible);
  stack_->setCurrentWidget(shown ? static_cast<QWidget*>(errors_) : splitter_);
  if (moveFocus) visible->setFocus(Qt::OtherFocusReason);
}

void CViewSignatureTree::SetTitle(const QString& title) {
  // The title goes on the tab of the nearest enclosing tab container, and only when it differs.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* container = dynamic_cast<CViewTabContainer*>(w)) {
      const int tab = container->indexOf(this);
      if (tab >= 0 && container->tabText(tab) != title) container->setTabText(tab, title);
      return;
    }
  }
}

void CViewSignatureTree::KeepSplitterLimits() {
  const int width = splitter_->width();
  // Before the splitter has a width there is nothing to limit.
  if (width <= 0) return;
  // The tree between one eighth and seven eighths of the width.
  tree_->setMinimumWidth(width / 8);
  // An 800-pixel splitter gives the tree at least 100 pixels and the picture at least 100 less the
  // handle width.
  picture_->setMinimumWidth(std::max(0, width / 8 - kSplitterWidth));
  // The first time the splitter is visible with a width, the room beside the handle is split
  // evenly; later sizes are left to the user.
  if (!splitterPlaced_ && splitter_->isVisible()) {
    splitterPlaced_ = true;
    const int tree = (width - kSplitterWidth) / 2;
    splitter_->setSizes({tree, width - kSplitterWidth - tree});
  }
}

bool CViewSignatureTree::eventFilter(QObject* watched, QEvent* event) {
  if (watched == splitter_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    KeepSplitterLimits();
  return DocumentView::eventFilter(watched, event);
}

}  // namespace tessel
