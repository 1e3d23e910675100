// Converter text into "Print Status": pieces of 4 KB as the converter's
// records bring them, the window showing its text after every 64 KB (as
// its pumps do), against appending the same pieces to a QString; 100 KB,
// 1 MB and 10 MB of text. The window keeps only the last lines, so its
// time grows with the text and no faster: the ratio stays level.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>
#include <string>

#include "bench/GuiBenchMain.h"
#include "tessel/app/print/PrintStatus.h"

namespace {

namespace fs = std::filesystem;

class NoSource : public tessel::output::PrintSource {
public:
  int CurrentLayout() const override { return 0; }
  int LayoutCount() const override { return 0; }
  bool HasPlateList(int) const override { return false; }
  std::vector<std::string> UsedPlates(int) const override { return {}; }
  double WidthMm(int) const override { return 0; }
  double HeightMm(int) const override { return 0; }
  bool WriteSheetPdf(int, const std::string&, const fs::path&, const std::function<bool(int, int)>&) override {
    return false;
  }
};

std::string Text(std::int64_t bytes) {
  std::string text;
  for (int i = 0; static_cast<std::int64_t>(text.size()) < bytes; ++i)
    text += "%%[ Page: " + std::to_string(i) + " converted, " + std::to_string(i * 7 % 1000) + " objects ]%%\n";
  text.resize(static_cast<std::size_t>(bytes));
  return text;
}

constexpr std::size_t kPiece = 4096;

void ConsoleText_StatusWindow(benchmark::State& state) {
  const std::string text = Text(state.range(0));
  NoSource source;
  for (auto _ : state) {
    tessel::CDlgPrintStatus status(source, {}, "Proof", "socket://127.0.0.1:9100");
    for (std::size_t at = 0, n = 0; at < text.size(); at += kPiece, ++n) {
      status.ConsoleText(std::string_view(text).substr(at, kPiece));
      if (n % 16 == 15) status.FlushConsole();
    }
    status.FlushConsole();
    benchmark::DoNotOptimize(status.GetConsoleTail().Text().size());
  }
}

void ConsoleText_QString(benchmark::State& state) {
  const std::string text = Text(state.range(0));
  for (auto _ : state) {
    QString all;
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
      const std::string_view piece = std::string_view(text).substr(at, kPiece);
      all += QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size()));
    }
    benchmark::DoNotOptimize(all.size());
  }
}

BENCHMARK(ConsoleText_StatusWindow)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ConsoleText_QString)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    reporter.print_cpu_ratios("status window / QString, %9s bytes of converter text", "ConsoleText_StatusWindow",
                              "ConsoleText_QString", {"100000", "1000000", "10000000"});
  });
}
