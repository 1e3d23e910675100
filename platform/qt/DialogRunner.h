// Every modal dialog of the program is run through the installed runner.
// The program's runner enters the dialog's own event loop; tests install a
// scripted runner that shows the dialog, plays one scripted step on it
// (keys, clicks, reading its widgets) and returns its result, so no test
// ever waits inside a nested event loop.
#pragma once

#include <deque>
#include <functional>

class QDialog;

namespace platform {

class DialogRunner {
public:
  virtual ~DialogRunner() = default;
  // Shows `dialog` modally and returns its result (QDialog::done's value).
  virtual int DoModal(QDialog& dialog) = 0;
};

class ExecDialogRunner final : public DialogRunner {
public:
  int DoModal(QDialog& dialog) override;
};

// Each DoModal takes the next step: the dialog is shown and active when the
// step runs, and the step ends it (a key, a click, done()). A dialog the
// step leaves open, or one met with no step left, is closed with
// kNoAnswer, so a script that falls short fails its test instead of
// hanging it.
class ScriptedDialogRunner final : public DialogRunner {
public:
  static constexpr int kNoAnswer = -1;
  using Step = std::function<void(QDialog&)>;

  void Push(Step step) { steps_.push_back(std::move(step)); }
  int DoModal(QDialog& dialog) override;
  // How many dialogs it has shown.
  int Runs() const { return runs_; }
  bool Done() const { return steps_.empty(); }

private:
  std::deque<Step> steps_;
  int runs_ = 0;
};

// For unattended runs (a screenshot from a script): each dialog is answered
// with its default button at once, and its title and texts go to standard
// error, so nothing waits for a user who is not there.
class DefaultAnswerDialogRunner final : public DialogRunner {
public:
  int DoModal(QDialog& dialog) override;
};

// What every runner does before it shows a dialog: a file dialog's columns
// wide enough for their values (FileDialogColumns.h); the dialog at the
// size it keeps, no larger than its screen's free area; and, unless its
// owner placed it, centred on its parent's window and moved inside the
// screen.
void PrepareDialog(QDialog& dialog);

// The runner in use: the installed one, else an ExecDialogRunner. Install
// null to go back; the caller keeps the installed runner alive.
DialogRunner& CurrentDialogRunner();
void InstallDialogRunner(DialogRunner* runner);

// Installs a runner for the lifetime of the object.
class ScopedDialogRunner {
public:
  explicit ScopedDialogRunner(DialogRunner& runner) { InstallDialogRunner(&runner); }
  ~ScopedDialogRunner() { InstallDialogRunner(nullptr); }
  ScopedDialogRunner(const ScopedDialogRunner&) = delete;
  ScopedDialogRunner& operator=(const ScopedDialogRunner&) = delete;
};

}  // namespace platform
