// "Select custom image mark": the file dialog in which a custom image mark's
// PDF file and page are chosen. Beside the file list it previews the page,
// with its number, the file's page count and the choice between composite
// and separation pages. Only pages of work files (preprocessed PDF) are
// accepted: OK on anything else tells the user and keeps the dialog open.
#pragma once

#include <QFileDialog>
#include <string>

class QCheckBox;
class QLabel;

namespace tessel {

class PagePreviewCtrl;
class ScreenPicture;
class UiSink;
class UnitEdit;

class CDlgBrowseImageMark final : public QFileDialog {
public:
  enum : int { kSeparations = 1312, kPageNumber = 1313, kPreview = 1314, kPageCount = 1315 };
  static constexpr const char* kNotWorkFile = "The selected file is not a preprocessed PDF.";

  // `separated`: 1 shows separation pages, 0 composite pages; the preview
  // draws through `screen` (the program's picture, or null).
  CDlgBrowseImageMark(int separated, UiSink& sink, QWidget* parent = nullptr, ScreenPicture* screen = nullptr);
  ~CDlgBrowseImageMark() override;

  // After OK: the chosen file, the mode, the page (from 1) and the sizes in
  // millimetres of the page's full box and bounding box.
  const std::string& PathName() const { return path_; }
  int Separated() const { return separated_; }
  int PageNumber() const { return page_; }
  bool Valid() const { return valid_; }
  double FullWidth() const { return sizes_[0]; }
  double FullHeight() const { return sizes_[1]; }
  double BoxWidth() const { return sizes_[2]; }
  double BoxHeight() const { return sizes_[3]; }

  PagePreviewCtrl* Preview() const { return preview_; }
  QCheckBox* SeparationsBox() const { return separations_; }
  UnitEdit* PageEdit() const { return pageEdit_; }
  QLabel* PageCountLabel() const { return count_; }

  // Shows page `page` (from 1) of the file previewed.
  void ShowPage(int page);
  // The file previewed becomes `path`, from its first page.
  void PreviewFile(const std::string& path);

  void accept() override;

protected:
  // The file list keeps room for its names beside the preview panel.
  void showEvent(QShowEvent* event) override;

private:
  UiSink& sink_;
  int separated_;
  int page_ = 1;
  std::string path_;
  bool valid_ = false;
  double sizes_[4] = {};
  PagePreviewCtrl* preview_;
  QCheckBox* separations_;
  UnitEdit* pageEdit_;
  QLabel* count_;
};

}  // namespace tessel
