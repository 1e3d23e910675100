// The Undo and Redo buttons of the placer, template and imposition bars:
// split buttons whose click runs one step and whose arrow opens a list of
// the operations a run of steps goes through, the next one first. Moving
// down the list chooses a run from the top; releasing over an item runs
// that many steps.
#pragma once

#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <QWidgetAction>
#include <functional>

class QLabel;
class QMenu;
class QToolButton;

namespace tessel {

class CDocumentTESSEL;
class CUndoBar;

// The list of the drop-down. Presses never reach the list's own selection;
// the pointer chooses the run.
class UndoListBox final : public QListWidget {
  Q_OBJECT

public:
  explicit UndoListBox(CUndoBar& bar);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  CUndoBar& bar_;
};

// The drop-down's content: the list with a line under it that says how
// many steps the run takes. Always 160 x 115 pixels.
class CUndoBar final : public QWidget {
  Q_OBJECT

public:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 115;

  CUndoBar(bool redo, QWidget* parent = nullptr);

  bool IsRedo() const { return redo_; }
  UndoListBox* List() const { return list_; }
  QString StatusText() const;
  // Replaces the items and empties the line under them.
  void Fill(const std::vector<std::string>& names);
  // Items 0..index chosen, the others not.
  void ChooseUpTo(int index);
  // The release over an item: the chosen run is taken (the number of
  // chosen items; none chosen is the document's single step).
  void Take(int index);

Q_SIGNALS:
  void Taken(int steps);

private:
  bool redo_;
  UndoListBox* list_;
  QLabel* status_;
};

// What the arrow lists: a document (null: an empty list) and the window
// that shows it, which must still be there when the steps run.
struct UndoSource {
  CDocumentTESSEL* document = nullptr;
  QPointer<QObject> owner;
};

// The split button as a toolbar control. `source` gives the document whose
// list the arrow shows when it opens; `run` is asked to take the chosen
// steps on the owner recorded then (it may be gone by then). The button's
// enabled state follows the command's update.
class CUndoButton final : public QWidgetAction {
  Q_OBJECT

public:
  using DocumentSource = std::function<UndoSource()>;
  using RunSteps = std::function<void(int command, int steps, QPointer<QObject> owner)>;
  using RunOne = std::function<void(int command)>;

  CUndoButton(int command, const QString& text, DocumentSource source, RunOne click, RunSteps run,
              QObject* parent = nullptr);

  int CommandId() const { return command_; }
  QToolButton* Button() const { return button_; }
  QMenu* Menu() const { return menu_; }
  CUndoBar* Bar() const { return bar_; }

private:
  int command_;
  QToolButton* button_;
  QMenu* menu_;
  CUndoBar* bar_;
  DocumentSource source_;
  RunSteps run_;
  QPointer<QObject> owner_;
};

}  // namespace tessel
