// The About box: the program's icon, name and version, the maker's notice
// and an OK button, shown modally through the dialog runner.
#pragma once

#include <QDialog>

class QLabel;

namespace tessel {

inline constexpr const char* kProductLine = "Tessel 3.0";
inline constexpr const char* kNoticeLine = "Copyright \u00a9 Nordquill. All rights reserved.";

class AboutBox final : public QDialog {
public:
  explicit AboutBox(QWidget* parent = nullptr);
  QLabel* ProductLabel() const { return product_; }
  QLabel* NoticeLabel() const { return notice_; }

private:
  QLabel* product_;
  QLabel* notice_;
};

// Command 57664.
void ShowAboutBox(QWidget* parent);

}  // namespace tessel
