/*
 * Drives a print job from the status window. The first showEvent posts Begin on a zero timer;
 * Begin starts the job, and Next then runs one Step per posted timer, flushing the console after
 * each, until Step reports no more. End closes the window, Accepted only when the job finished
 * without an abort. While a step runs, the job calls back through the host methods. DoModal
 * returns the same verdict.
 */
#include "tessel/app/print/PrintStatus.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "platform/qt/DialogRunner.h"
#include "tessel/app/frame/ShowMessage.h"
#include "tessel/app/print/PrintDialog.h"

namespace tessel {

CDlgPrintStatus::CDlgPrintStatus(output::PrintSource& source, output::PrintJobOptions options,
                                 const std::string& where, const std::string& port, QWidget* parent)
    : QDialog(parent), job_(std::make_unique<output::PrintJob>(source, *this, std::move(options))) {
  setWindowTitle(QStringLiteral("Print Status"));
  setModal(true);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Printing"), this), 0, 0);
  what_ = new QLabel(this);
  grid->addWidget(what_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("on the"), this), 1, 0);
  printer_ = new QLabel(QString::fromStdString(where), this);
  grid->addWidget(printer_, 1, 1);
  port_ = new QLabel(QStringLiteral("on %1").arg(QString::fromStdString(port)), this);
  grid->addWidget(port_, 2, 1);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  grid->addWidget(progress_, 3, 0, 1, 2);
  console_ = new QPlainTextEdit(this);
  console_->setReadOnly(true);
  console_->setLineWrapMode(QPlainTextEdit::NoWrap);
  console_->setMinimumSize(420, 160);
  grid->addWidget(console_, 4, 0, 1, 2);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setDefault(true);
  grid->addWidget(cancel_, 5, 0, 1, 2, Qt::AlignHCenter);
  // Cancel only tells the job; the window stays open until a step reports no more and End runs.
  connect(cancel_, &QPushButton::clicked, this, [this] { job_->Cancel(); });
}

CDlgPrintStatus::~CDlgPrintStatus() = default;

bool CDlgPrintStatus::DoModal() {
  platform::CurrentDialogRunner().DoModal(*this);
  // A runner that closed the window early leaves the job to end here.
  if (!job_->Finished()) {
    job_->Cancel();
    // No posted Next drives the job once the runner has returned, so the cancelled job is stepped
    // out here.
    while (job_->Step()) {
    }
  }
  return job_->Finished() && !job_->Aborted();
}

void CDlgPrintStatus::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A second show, after a hide, must not start the job again.
  if (begun_) return;
  begun_ = true;
  // Posted rather than called, so the window appears before the job begins.
  QTimer::singleShot(0, this, [this] { Begin(); });
}

void CDlgPrintStatus::Begin() {
  if (!job_->Start()) {
    End();
    return;
  }
  QTimer::singleShot(0, this, [this] { Next(); });
}

void CDlgPrintStatus::Next() {
  stepping_ = true;
  const bool more = job_->Step();
  stepping_ = false;
  FlushConsole();
  if (!more) {
    End();
    return;
  }
  QTimer::singleShot(0, this, [this] { Next(); });
}

void CDlgPrintStatus::End() {
  FlushConsole();
  done(job_->Finished() && !job_->Aborted() ? QDialog::Accepted : QDialog::Rejected);
}

void CDlgPrintStatus::reject() {
  // Escape and the window's close button cancel like the button; the window
  // closes once the job has ended.
  if (job_->Finished() || !begun_) {
    QDialog::reject();
    return;
  }
  job_->Cancel();
}

void CDlgPrintStatus::ShowMessage(int text, const std::string& argument) {
  FlushConsole();
  // Text 0 shows the argument itself as the message.
  if (text == 0) {
    ShowMessageText(MessageBoxEntry(501), argument, MessageBoxEntry(3), 1, 1, 3);
    return;
  }
  const CTextCatalogEntry& entry = PrintEntry("PrintToPrinter", text);
  const std::string format = MessageFormat(entry);
  // A format with a % placeholder takes the argument in its place.
  if (format.find('%') != std::string::npos) {
    ShowMessageF(MessageBoxEntry(501), entry, MessageBoxEntry(3), 1, 1, 4, argument.c_str());
  } else {
    // Text 1 has no place for the reason: it goes on a line of its own.
    ShowMessageText(MessageBoxEntry(501), argument.empty() ? format : format + "\r\n" + argument,
                    MessageBoxEntry(3), 1, 1, 4);
  }
}

void CDlgPrintStatus::ShowTitle(const std::string& title) { what_->setText(QString::fromStdString(title)); }

void CDlgPrintStatus::Progress(int done, int total) {
  if (done == 0) {
    // A zero count starts a new range, and a total of 0 becomes 1: Progress(0, 0) gives the range
    // 0 to 1 at 0.
    progress_->setRange(0, std::max(total, 1));
    progress_->setValue(0);
  } else {
    // Later counts are clamped to the range: with a total of 5, a count of 7 shows 5.
    progress_->setValue(std::min(done, progress_->maximum()));
  }
}

void CDlgPrintStatus::ConsoleText(std::string_view bytes) {
  // Text is only gathered here and reaches the widget at the next flush, so many small pieces cost
  // one redraw.
  tail_.Append(bytes);
  consoleDirty_ = true;
}

void CDlgPrintStatus::FlushConsole() {
  if (!consoleDirty_) return;
  consoleDirty_ = false;
  const std::string& text = tail_.Text();
  console_->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(tail_.CompleteLength())));
  // Scrolled to the bottom so the newest lines stay in view.
  console_->verticalScrollBar()->setValue(console_->verticalScrollBar()->maximum());
}

void CDlgPrintStatus::Pump() {
  FlushConsole();
  // Only Cancel may act while a step runs: the window is modal, and the
  // next step is posted only when this one returns.
  QApplication::processEvents();
}

}  // namespace tessel
