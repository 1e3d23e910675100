#pragma once

#include "tessel/panes/marks/BlockMarkPage.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessel {

class CRegStringSetting;

namespace settings {
// The folder of the last custom image mark file chosen.
extern CRegStringSetting ImageMark_LastFolder;
}  // namespace settings

// Custom image marks: the PDF file and page (chosen in the image-mark file
// browser), the size by the page's full box or its bounding box, the
// quarter turn, and on the page's picture the point that is anchored.
class CImageMarkPage final : public BlockMarkPage {
public:
  enum : int { kFile = 1246, kPath = 1251, kSizeType = 1274, kRotation = 1248, kSize = 1260, kPreview = 1216 };

  explicit CImageMarkPage(CDlgMarkSettings& dialog);
  // A mark without a file opens the file choice at once (posted).
  void SetMark(SheetMark* mark) override;
  void OnControlNotify(int id, int code) override;
  // "File:": the browser, and on OK the chosen page stored in the mark.
  void ChooseFile();
  QString SizeText() const;

private:
  // The image's size in the program's unit, and the preview fitted to it.
  void RefreshSize();
  void LoadPreview();

  QPushButton* file_;
  QLineEdit* path_;
  QComboBox* sizeType_;
  QComboBox* rotation_;
  QLabel* size_;
  bool choicePosted_ = false;
};

}  // namespace tessel
