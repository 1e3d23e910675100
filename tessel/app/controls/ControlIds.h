// Controls kept under the numbers their dialog gives them. A dialog, or a
// page of one, keeps each control it wants to reach again (its own code,
// a page reaching into its dialog, a test) under its id, and finds it
// there, typed, instead of walking the widget tree for it or holding one
// getter per control. A control without a name of its own is named by its
// number, so a message about a widget can still say which one it is.
//
// Dialogs and pages take it as a second base beside their Qt class; a
// dialog whose pages keep controls of their own answers for them too by
// overriding Control.
#pragma once

#include <QPointer>
#include <QWidget>
#include <unordered_map>

namespace tessel {

class ControlIds {
public:
  ControlIds() = default;
  ControlIds(const ControlIds&) = delete;
  ControlIds& operator=(const ControlIds&) = delete;
  virtual ~ControlIds() = default;

  // Keeps `control` under `id` (in place of what the id held) and hands it
  // back, so a control is made and kept in one expression.
  template <class T>
  T* Keep(T* control, int id) {
    KeepControl(control, id);
    return control;
  }
  // The control kept under `id`; null for an id kept nowhere or a control
  // that is gone.
  virtual QWidget* Control(int id) const;
  // The same control as a T; null when it is not one.
  template <class T>
  T* Get(int id) const {
    return dynamic_cast<T*>(Control(id));
  }
  // The id `control` is kept under here; 0 when it is not kept.
  int IdOf(const QWidget* control) const;

private:
  void KeepControl(QWidget* control, int id);

  std::unordered_map<int, QPointer<QWidget>> controls_;
};

}  // namespace tessel
