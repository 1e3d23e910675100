/*
 * Maps ids to controls held by QPointer, so a destroyed control reads back as null. Lookup by id
 * is a hash find; lookup by control is a linear scan.
 */
#include "tessel/app/controls/ControlIds.h"

namespace tessel {

void ControlIds::KeepControl(QWidget* control, int id) {
  if (control && control->objectName().isEmpty()) control->setObjectName(QString::number(id));
  controls_[id] = control;
}

QWidget* ControlIds::Control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second.data();
}

int ControlIds::IdOf(const QWidget* control) const {
  if (!control) return 0;
  for (const auto& [id, kept] : controls_)
    if (kept == control) return id;
  return 0;
}

}  // namespace tessel
