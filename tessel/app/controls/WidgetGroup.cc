/*
 * Enables or shows one group member; a unit edit chosen by its static type goes through
 * EnableWindow, so its spin follows.
 */
#include "tessel/app/controls/WidgetGroup.h"

#include <QWidget>

#include "tessel/app/controls/UnitEdit.h"

namespace tessel::widget_group {

void Enable(QWidget* member, bool on) { member->setEnabled(on); }

void Enable(UnitEdit* member, bool on) { member->EnableWindow(on); }

void Show(QWidget* member, bool on) { member->setVisible(on); }

}  // namespace tessel::widget_group
