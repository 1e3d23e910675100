#include "tessel/panes/marks/BrowseImageMarkDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/model/UiSink.h"
#include "tessel/model/WorkFile.h"
#include "tessel/panes/marks/PreviewCtrls.h"

namespace tessel {

CDlgBrowseImageMark::CDlgBrowseImageMark(int separated, UiSink& sink, QWidget* parent, ScreenPicture* screen)
    : QFileDialog(parent), sink_(sink), separated_(separated) {
  // Our panel needs the dialog's own widgets: never the desktop's dialog.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::ReadOnly, true);
  setWindowTitle(QStringLiteral("Select custom image mark"));
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFile);
  setNameFilter(QStringLiteral("PDF Files (*.pdf)"));

  auto* panel = new QWidget(this);
  auto* box = new QVBoxLayout(panel);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(new QLabel(QStringLiteral("Preview of selected PDF page:"), panel));
  preview_ = new PagePreviewCtrl(panel, screen);
  preview_->setObjectName(QString::number(kPreview));
  preview_->setMinimumSize(160, 160);
  box->addWidget(preview_, 1);
  separations_ = new QCheckBox(QStringLiteral("all-separation mode"), panel);
  separations_->setObjectName(QString::number(kSeparations));
  separations_->setChecked(separated_ != 0);
  box->addWidget(separations_);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Page #:"), panel));
  pageEdit_ = new UnitEdit(panel);
  pageEdit_->setObjectName(QString::number(kPageNumber));
  pageEdit_->Setup(1, 1, 0, nullptr, UnitText::kEnterCommits);
  row->addWidget(pageEdit_);
  // The edit's button stands beside it: the count comes after the button.
  row->addSpacing(pageEdit_->GetSpin()->sizeHint().width());
  count_ = new QLabel(QStringLiteral("/ %d"), panel);
  count_->setObjectName(QString::number(kPageCount));
  row->addWidget(count_);
  row->addStretch(1);
  box->addLayout(row);
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);
  } else {
    layout()->addWidget(panel);
  }

  connect(pageEdit_, &UnitEdit::Notified, this, [this] {
    const double value = pageEdit_->GetValue();
    if (value != UnitText::kNoValue) ShowPage(static_cast<int>(value));
  });
  connect(separations_, &QCheckBox::clicked, this, [this](bool on) {
    separated_ = on ? 1 : 0;
    ShowPage(1);
  });
  connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) { PreviewFile(path.toStdString()); });
  ShowPage(1);
}

CDlgBrowseImageMark::~CDlgBrowseImageMark() = default;

void CDlgBrowseImageMark::showEvent(QShowEvent* event) {
  // The preview panel takes the width the list's Name column would get:
  // the list is kept wide enough for a name of some twenty-five characters
  // beside its other columns, as they stand when the dialog is shown.
  if (auto* view = findChild<QTreeView*>(QStringLiteral("treeView"))) {
    const QHeaderView* header = view->header();
    int others = 0;
    for (int i = 1; i < header->count(); ++i)
      if (!header->isSectionHidden(i)) others += header->sectionSize(i);
    const int name = view->iconSize().width() + view->fontMetrics().horizontalAdvance(QString(25, QLatin1Char('x')));
    const int chrome = 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();
    view->setMinimumWidth(std::max(view->minimumWidth(), name + others + chrome));
  }
  QFileDialog::showEvent(event);
}

void CDlgBrowseImageMark::PreviewFile(const std::string& path) {
  path_ = path;
  ShowPage(1);
}

void CDlgBrowseImageMark::ShowPage(int page) {
  page_ = page;
  const bool shown = page >= 1 && preview_->ShowPage(path_, page - 1, separated_, 0, 0) == 1;
  DocWorkFileRef file = shown ? preview_->WorkFile() : DocWorkFileRef();
  if (!shown || !file) {
    valid_ = false;
    // Disabled first: an edit losing the focus commits what it shows.
    pageEdit_->setEnabled(false);
    pageEdit_->clear();
    count_->clear();
    return;
  }
  const int count = static_cast<int>(file->PageCount());
  pageEdit_->Setup(1, count, 0, nullptr, UnitText::kEnterCommits);
  pageEdit_->SetValue(page);
  pageEdit_->setEnabled(true);
  count_->setText(QStringLiteral("/ %1").arg(count));
  preview_->GetPageBoxSizes(sizes_[0], sizes_[1], sizes_[2], sizes_[3]);
  valid_ = true;
}

void CDlgBrowseImageMark::accept() {
  // A name typed (or put in the name field by a click in the list) is
  // previewed before it is judged. Paths compare as the files they name,
  // letter case included: two names differing in case are two files here.
  auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (name && !name->text().isEmpty()) {
    const std::string typed = directory().absoluteFilePath(name->text()).toStdString();
    if (path_.empty() || CanonicalWorkFilePath(typed) != CanonicalWorkFilePath(path_)) PreviewFile(typed);
  }
  if (!valid_) {
    sink_.ShowMessage("Error", kNotWorkFile, "OK", 1, 1, 4);
    return;
  }
  // The file is judged here; the file dialog's own checks would only take
  // a folder named in the field for a place to go.
  QDialog::accept();
}

}  // namespace tessel
