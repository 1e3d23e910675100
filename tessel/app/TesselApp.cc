#include "tessel/app/TesselApp.h"

#include <QApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/Folders.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/LayoutWindow.h"
#include "tessel/app/ProgramUnits.h"
#include "tessel/app/QtFontMetrics.h"
#include "tessel/app/QtUiSink.h"
#include "tessel/app/ScreenPicture.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/TemplateView.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {
namespace {

struct Arguments {
  std::optional<std::string> document;
  std::optional<std::string> screenshot;
};

constexpr const char* kUsage = "usage: tessel [--screenshot FILE.png] [DOCUMENT.tsl]\n";

std::optional<Arguments> ParseArguments(const QStringList& words) {
  Arguments args;
  for (qsizetype i = 1; i < words.size(); ++i) {
    const QString& w = words[i];
    if (w == QLatin1String("--screenshot") && i + 1 < words.size()) {
      args.screenshot = words[++i].toStdString();
    } else if (w.startsWith(QLatin1Char('-')) || args.document) {
      return std::nullopt;
    } else {
      args.document = w.toStdString();
    }
  }
  return args;
}

}  // namespace

void StartProgramState(UiSink& sink) {
  OpenSettingsKey("Software\\Nordquill\\Tessel");
  LoadTextCatalog(platform::ProgramFolder() / "tessel.str", false, &sink);
  InstallProgramUnits();
  RegisterImpositionEngine();
}

int RunTessel(int argc, char** argv) {
  const auto app = platform::CreateGuiApplication(argc, argv);
  const std::optional<Arguments> args = ParseArguments(QApplication::arguments());
  if (!args) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  platform::DefaultAnswerDialogRunner unattended;
  if (args->screenshot) platform::InstallDialogRunner(&unattended);

  QtUiSink sink;
  StartProgramState(sink);
  const QtFontMetrics fonts(QApplication::font());
  InstallProgramFontMetrics(&fonts);
  MeasureTemplateLabelHeights(fonts, true);

  CScreenPicture picture(&sink);
  LayoutWindow window(picture, fonts);
  window.setWindowTitle(QStringLiteral("Tessel"));
  window.resize(960, 720);

  // A document that does not open has shown why; the window stays empty.
  std::unique_ptr<CDocumentTESSEL> document;
  if (args->document) {
    document = std::make_unique<CDocumentTESSEL>(sink);
    if (document->OnOpenDocument(*args->document)) {
      window.SetDocument(document.get());
      window.setWindowTitle(QFileInfo(QString::fromStdString(*args->document)).fileName() +
                            QStringLiteral(" - Tessel"));
    } else {
      document.reset();
    }
  }
  window.show();

  int status = 0;
  if (args->screenshot) {
    QTimer::singleShot(0, &window, [&] {
      const IRect area = window.LayoutArea();
      std::printf("layout area: %d %d %d %d\n", area.left, area.top, area.right, area.bottom);
      if (!window.grab().save(QString::fromStdString(*args->screenshot), "PNG")) {
        std::fprintf(stderr, "tessel: cannot write %s\n", args->screenshot->c_str());
        status = 1;
      }
      QApplication::quit();
    });
  }
  const int exitCode = QApplication::exec();
  if (document) document->OnCloseDocument();
  InstallProgramFontMetrics(nullptr);
  platform::InstallDialogRunner(nullptr);
  CTextCatalog::Instance().Clear();
  return status ? status : exitCode;
}

}  // namespace tessel
