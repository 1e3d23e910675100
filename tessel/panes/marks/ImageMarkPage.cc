/*
 * Builds the custom-image page: a File button beside a read-only path, the size type (full box or
 * bounding box) with the size it gives, the quarter turn, and a preview on which the anchored
 * point is picked. Each combo writes its choice into the SheetImageMark and then refreshes the
 * size text and the preview's fit. ChooseFile runs the image-mark browser, stores the chosen file,
 * page and box sizes in the mark, and remembers the file's folder in a registry setting. SetMark
 * shows the mark; for a mark that has no file yet, it posts the file choice so the browser opens
 * after the page is shown.
 */
#include "tessel/panes/marks/ImageMarkPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "platform/qt/DialogRunner.h"
#include "tessel/imposition/SheetImageMark.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/UiSink.h"
#include "tessel/panes/marks/BrowseImageMarkDlg.h"
#include "tessel/panes/marks/MarkSettingsDlg.h"
#include "tessel/panes/marks/PreviewCtrls.h"

namespace tessel {

namespace settings {
// The setting is empty at first, and an empty value gives the browser no starting folder.
CRegStringSetting ImageMark_LastFolder("ImageMark_LastFolder", "");
}  // namespace settings

CImageMarkPage::CImageMarkPage(CDlgMarkSettings& dialog) : BlockMarkPage(dialog) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  file_ = new QPushButton(QStringLiteral("File:"), this);
  Keep(file_, kFile);
  grid->addWidget(file_, 0, 0);
  path_ = new QLineEdit(this);
  Keep(path_, kPath);
  path_->setReadOnly(true);
  grid->addWidget(path_, 0, 1, 1, 2);
  connect(file_, &QPushButton::clicked, this, [this] { ChooseFile(); });

  grid->addWidget(new QLabel(QStringLiteral("Size type:"), this), 1, 0);
  sizeType_ = new QComboBox(this);
  Keep(sizeType_, kSizeType);
  sizeType_->addItems({QStringLiteral("Full"), QStringLiteral("BBox")});
  grid->addWidget(sizeType_, 1, 1);
  rotation_ = AddRotationRow(grid, 2, kRotation);
  // The sample text only gives the label a width until RefreshSize writes the real size.
  size_ = new QLabel(QStringLiteral("999.99 x 999.99 mm"), this);
  Keep(size_, kSize);
  grid->addWidget(size_, 1, 2);
  connect(sizeType_, &QComboBox::activated, this, [this](int index) {
    auto* image = dynamic_cast<SheetImageMark*>(mark_);
    if (!image || index < 0) return;
    // The size type decides which box gives the block size, so the size text and the preview fit
    // must follow.
    image->SetSizeType(index);
    RefreshSize();
  });
  connect(rotation_, &QComboBox::activated, this, [this](int index) {
    auto* image = dynamic_cast<SheetImageMark*>(mark_);
    if (!image || index < 0) return;
    image->rotation = index;
    RefreshSize();
  });

  AddPreview(grid, 3, kPreview, "Preview & positioning point:", 130);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(4, 1);
}

void CImageMarkPage::SetMark(SheetMark* mark) {
  mark_ = mark;
  auto* image = dynamic_cast<SheetImageMark*>(mark);
  if (image) image->TakeSizesFromPage();  // a mark read from a file has none
  const int sizeType = image ? image->SizeType() : -1;
  // Only 0 (Full) and 1 (BBox) have combo entries; any other size type shows no selection.
  sizeType_->setCurrentIndex(sizeType >= 0 && sizeType < 2 ? sizeType : -1);
  ShowRotation(rotation_, image ? image->rotation : -1);
  // false disables the colour controls, since images keep their own colours. Only point placements
  // are offered.
  ShowSharedControls(false, kPointPlacements);
  path_->setText(image ? QString::fromStdString(image->Path()) : QString());
  LoadPreview();
  if (image && image->Path().empty() && !choicePosted_) {
    // A new image mark: its file is the first thing to choose (once, however
    // often the mark is shown before the choice opens).
    choicePosted_ = true;
    // A zero-delay single shot runs once control returns to the event loop. The lambda checks
    // again that this is still the page's mark, that it still has no file, and that the page is
    // visible, so a mark switched away from in the meantime opens no browser.
    QTimer::singleShot(0, this, [this, image] {
      choicePosted_ = false;
      if (mark_ == image && image->Path().empty() && isVisible()) ChooseFile();
    });
  }
  RefreshSize();
}

void CImageMarkPage::LoadPreview() {
  auto* image = dynamic_cast<SheetImageMark*>(mark_);
  // The preview needs a file and a turn from 0 to 3; in any other case it is emptied.
  if (!image || image->Path().empty() || image->rotation < 0 || image->rotation > 3) {
    preview_->Unload();
    return;
  }
  preview_->Load(image->Path(), image->BrowseAllView(), image->PageIndex(), image->rotation, image->SizeType(),
                 image->hAlign[kFront], image->vAlign[kFront]);
}

QString CImageMarkPage::SizeText() const { return size_->text(); }

void CImageMarkPage::RefreshSize() {
  auto* image = dynamic_cast<SheetImageMark*>(mark_);
  if (!image) return;
  double width = 0, height = 0;
  // The block size is converted from unit 0 to the program's current unit and printed with two
  // decimals followed by the unit's name.
  image->GetBlockSize(width, height);
  const MeasureUnits& units = MeasureUnits::Program();
  const int unit = units.Current();
  size_->setText(QString::asprintf("%.2f x %.2f %s", units.Convert(width, 0, unit), units.Convert(height, 0, unit),
                                   units.GetName(unit, true).c_str()));
  // Fit is called only with a turn from 0 to 3 and a size type of 0 or 1. For other values the
  // size text still changes but the preview is not refitted.
  if (image->rotation >= 0 && image->rotation <= 3 && (image->SizeType() == 0 || image->SizeType() == 1))
    preview_->Fit(image->SizeType(), image->rotation);
}

void CImageMarkPage::OnControlNotify(int id, int code) { StorePointNotify(id, code); }

void CImageMarkPage::ChooseFile() {
  auto* image = dynamic_cast<SheetImageMark*>(mark_);
  if (!image) return;
  CDlgBrowseImageMark browser(image->BrowseAllView(), dialog_.Sink(), this, dialog_.Screen());
  std::filesystem::path folder;
  // Starting folder: the folder of the current file if there is one, otherwise the last folder
  // used if it still exists; failing both, the browser's own default.
  if (!image->Path().empty()) {
    folder = std::filesystem::path(image->Path()).parent_path();
  } else if (const std::string& last = settings::ImageMark_LastFolder.Get();
             !last.empty() && std::filesystem::is_directory(last)) {
    folder = last;
  }
  if (!folder.empty()) browser.setDirectory(QString::fromStdString(folder.string()));
  // Cancel, or an accepted browser without a valid choice, leaves the mark unchanged.
  if (platform::CurrentDialogRunner().DoModal(browser) != QDialog::Accepted || !browser.Valid()) return;
  // The path as chosen: on this system another letter case names another file.
  const std::string& path = browser.PathName();
  // The folder is remembered before SetImage runs, so it is kept even when the mark refuses the
  // path.
  settings::ImageMark_LastFolder.Set(std::filesystem::path(path).parent_path().string());
  // The size type shown in the combo wins. With no entry shown, the mark's own size type is used.
  const int sizeType = sizeType_->currentIndex() >= 0 ? sizeType_->currentIndex() : image->SizeType();
  try {
    // The browser counts pages from 1, while the mark stores a 0-based index: page 1 becomes 0.
    image->SetImage(path, browser.Separated(), browser.PageNumber() - 1, sizeType, browser.FullWidth(),
                    browser.FullHeight(), browser.BoxWidth(), browser.BoxHeight());
  } catch (const std::exception&) {
    // A path longer than a mark record carries: the mark keeps its image.
    dialog_.Sink().Beep();
    return;
  }
  // The path box, preview and size are updated only after SetImage has succeeded.
  path_->setText(QString::fromStdString(path));
  LoadPreview();
  RefreshSize();
}

}  // namespace tessel
