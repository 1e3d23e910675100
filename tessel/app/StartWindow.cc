/*
 * Builds the early main window: a layout picture as its central widget, the Open and Exit
 * commands, and a command chain that routes document commands to the open document. Opening builds
 * the new document fully before the old one is closed. Closing detaches the picture first, then
 * drops the commands and closes the document.
 */
#include "tessel/app/StartWindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>

#include "platform/qt/DialogRunner.h"
#include "tessel/app/CommandIds.h"
#include "tessel/app/CommandRegistry.h"
#include "tessel/app/DocumentCommands.h"
#include "tessel/app/LayoutWindow.h"
#include "tessel/model/LayoutDocument.h"

namespace tessel {

StartWindow::StartWindow(CommandRegistry& registry, UiSink& sink, CScreenPicture& picture,
                         const QtFontMetrics& fonts, QWidget* parent)
    : QMainWindow(parent), registry_(registry), sink_(sink), layout_(new LayoutWindow(picture, fonts, this)) {
  setWindowTitle(QStringLiteral("Tessel"));
  setCentralWidget(layout_);
  Commands().On(cmd::kFileOpen, [this] { OnFileOpen(); });
  Commands().On(cmd::kAppExit, [this] { close(); });
  // The source reads the members when it is called, so the chain carries the current document's
  // commands, or null while no document is open.
  registry_.SetChainSource([this] {
    CommandChain chain;
    chain.document = documentCommands_.get();
    chain.mainFrame = this;
    return chain;
  });
  // The same id 128 registers this window with the registry and fills its menu bar.
  registry_.AddCommandWindow(this, 128);
  registry_.FillMenuBar(menuBar(), 128);
}

// Unhooks from the registry before the document goes, so no command is routed to a window being
// destroyed.
StartWindow::~StartWindow() {
  registry_.RemoveCommandWindow(this);
  registry_.SetChainSource({});
  CloseDocument();
}

bool StartWindow::OpenDocument(const std::string& path) {
  // The old document stays until the new one has opened whole.
  auto document = std::make_unique<CDocumentTESSEL>(sink_);
  if (!document->OnOpenDocument(path)) return false;
  CloseDocument();
  document_ = std::move(document);
  // The commands are bound only after CloseDocument, which drops the old ones, has run.
  documentCommands_ = std::make_unique<DocumentCommands>(*document_);
  layout_->SetDocument(document_.get());
  setWindowTitle(QFileInfo(QString::fromStdString(path)).fileName() + QStringLiteral(" - Tessel"));
  return true;
}

void StartWindow::OnFileOpen() {
  QFileDialog dialog(this, QStringLiteral("Open"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters({QStringLiteral("Tessel Files (*.tsl)"), QStringLiteral("All Files (*)")});
  // The dialog runs through the current dialog runner rather than directly, so the runner decides
  // how it is answered; anything but Accepted opens nothing.
  if (platform::CurrentDialogRunner().Run(dialog) != QDialog::Accepted) return;
  const QStringList files = dialog.selectedFiles();
  if (!files.isEmpty()) OpenDocument(files.front().toStdString());
}

void StartWindow::CloseDocument() {
  // The picture lets go of the document before the document is closed and freed, so a repaint
  // never reads a freed document.
  layout_->SetDocument(nullptr);
  documentCommands_.reset();
  if (document_) document_->OnCloseDocument();
  document_.reset();
  setWindowTitle(QStringLiteral("Tessel"));
}

}  // namespace tessel
