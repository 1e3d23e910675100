// Controls kept by id: found typed, replaced, forgotten when destroyed,
// named by their number unless they have a name, and a dialog that answers
// for its pages' ids through Control.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "tessel/app/controls/ControlIds.h"

namespace tessel {
namespace {

TEST(ControlIds, KeepsAndFindsControlsTypedByTheirIds) {
  QWidget dialog;
  ControlIds ids;
  auto* check = ids.Keep(new QCheckBox(&dialog), 1040);
  auto* combo = ids.Keep(new QComboBox(&dialog), 1139);
  combo->setObjectName(QStringLiteral("printerName"));
  auto* named = new QLineEdit(&dialog);
  named->setObjectName(QStringLiteral("range"));
  ids.Keep(named, 1188);

  EXPECT_EQ(ids.Control(1040), check);
  EXPECT_EQ(ids.Get<QCheckBox>(1040), check);
  EXPECT_EQ(ids.Get<QAbstractButton>(1040), check) << "a base class finds it too";
  EXPECT_EQ(ids.Get<QComboBox>(1040), nullptr) << "another type";
  EXPECT_EQ(ids.Control(1041), nullptr) << "an id kept nowhere";
  EXPECT_EQ(ids.IdOf(combo), 1139);
  EXPECT_EQ(ids.IdOf(&dialog), 0);
  EXPECT_EQ(ids.IdOf(nullptr), 0);

  EXPECT_EQ(check->objectName(), QStringLiteral("1040")) << "an unnamed control is named by its number";
  EXPECT_EQ(named->objectName(), QStringLiteral("range")) << "a control keeps its own name";

  // An id kept again holds the new control; a destroyed control is gone.
  auto* other = ids.Keep(new QCheckBox(&dialog), 1040);
  EXPECT_EQ(ids.Control(1040), other);
  EXPECT_EQ(ids.IdOf(check), 0);
  delete other;
  EXPECT_EQ(ids.Control(1040), nullptr);
  EXPECT_EQ(ids.IdOf(combo), 1139);
}

// A dialog whose page keeps controls under numbers the dialog uses too:
// the dialog's own control first, then the page's.
class PagedDialog final : public QWidget, public ControlIds {
public:
  PagedDialog() : page(new Page(this)) {}
  struct Page final : QWidget, ControlIds {
    using QWidget::QWidget;
  };
  QWidget* Control(int id) const override {
    QWidget* own = ControlIds::Control(id);
    return own ? own : page->Control(id);
  }
  Page* page;
};

TEST(ControlIds, ADialogAnswersForItsPagesThroughControl) {
  PagedDialog dialog;
  auto* own = dialog.Keep(new QLineEdit(&dialog), 1274);
  auto* shadowed = dialog.page->Keep(new QComboBox(dialog.page), 1274);
  auto* pageOnly = dialog.page->Keep(new QCheckBox(dialog.page), 1246);
  EXPECT_EQ(dialog.Get<QLineEdit>(1274), own);
  EXPECT_EQ(dialog.page->Get<QComboBox>(1274), shadowed);
  EXPECT_EQ(dialog.Get<QCheckBox>(1246), pageOnly) << "Get goes through the dialog's Control";
}

}  // namespace
}  // namespace tessel
