// "Print Status": runs a print job one page a step from zero-timers, so
// the window stays live, and shows what is printed, where, the progress and
// the converter's console text (its last lines only). Cancel stops the step
// that runs (the save or the conversion) and the job then delivers nothing;
// while a step runs only Cancel acts. The window closes when the job ends:
// accepted when it printed, rejected when it was aborted.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "tessel/app/print/PrintLists.h"
#include "tessel/output/PrintJob.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tessel {

class CDlgPrintStatus final : public QDialog, public output::PrintJobHost {
public:
  // `where` is the printer's name and `port` its device (or the file).
  CDlgPrintStatus(output::PrintSource& source, output::PrintJobOptions options, const std::string& where,
                  const std::string& port, QWidget* parent = nullptr);
  ~CDlgPrintStatus() override;

  // Runs the window (through the installed dialog runner) until the job
  // has ended; true when it printed.
  bool DoModal();

  const output::PrintJob& Job() const { return *job_; }
  QLabel* What() const { return what_; }
  QLabel* Printer() const { return printer_; }
  QLabel* Port() const { return port_; }
  QProgressBar* ProgressBar() const { return progress_; }
  QPlainTextEdit* Console() const { return console_; }
  QPushButton* CancelButton() const { return cancel_; }
  const ConsoleTail& GetConsoleTail() const { return tail_; }
  // Shows the console text now (it is otherwise shown once per step and
  // pump, however many pieces came).
  void FlushConsole();

  // The host interface of the job.
  void ShowMessage(int text, const std::string& argument) override;
  void ShowTitle(const std::string& title) override;
  void Progress(int done, int total) override;
  void ConsoleText(std::string_view bytes) override;
  void Pump() override;

  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void Begin();
  void Next();
  void End();

  std::unique_ptr<output::PrintJob> job_;
  ConsoleTail tail_;
  bool consoleDirty_ = false;
  bool begun_ = false;
  bool stepping_ = false;
  QLabel* what_;
  QLabel* printer_;
  QLabel* port_;
  QProgressBar* progress_;
  QPlainTextEdit* console_;
  QPushButton* cancel_;
};

}  // namespace tessel
