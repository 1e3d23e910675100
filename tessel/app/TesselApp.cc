#include "tessel/app/TesselApp.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/Folders.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/CommandRegistry.h"
#include "tessel/app/LayoutWindow.h"
#include "tessel/app/ProgramUnits.h"
#include "tessel/app/QtFontMetrics.h"
#include "tessel/app/QtUiSink.h"
#include "tessel/app/ScreenPicture.h"
#include "tessel/app/StartWindow.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/TemplateView.h"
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
  CommandRegistry registry;
  StartWindow window(registry, sink, picture, fonts);
  window.resize(960, 720);
  // A document that does not open has shown why; the window stays empty.
  if (args->document) window.OpenDocument(*args->document);
  window.show();

  int status = 0;
  if (args->screenshot) {
    QTimer::singleShot(0, &window, [&] {
      // The layout and the picture around it, in the window's pixels.
      const LayoutWindow& shown = *window.Picture();
      const QPoint at = shown.mapTo(&window, QPoint(0, 0));
      IRect area = shown.LayoutArea();
      if (!area.IsEmpty()) area = {area.left + at.x(), area.top + at.y(), area.right + at.x(), area.bottom + at.y()};
      std::printf("layout area: %d %d %d %d\n", area.left, area.top, area.right, area.bottom);
      std::printf("picture area: %d %d %d %d\n", at.x(), at.y(), at.x() + shown.width(), at.y() + shown.height());
      if (!window.grab().save(QString::fromStdString(*args->screenshot), "PNG")) {
        std::fprintf(stderr, "tessel: cannot write %s\n", args->screenshot->c_str());
        status = 1;
      }
      QApplication::quit();
    });
  }
  const int exitCode = QApplication::exec();
  window.CloseDocument();
  InstallProgramFontMetrics(nullptr);
  platform::InstallDialogRunner(nullptr);
  CTextCatalog::Instance().Clear();
  return status ? status : exitCode;
}

}  // namespace tessel
