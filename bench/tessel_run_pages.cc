// The Run Pages pane:
// - bleed-margin spin steps through the pane (the edit's step, the
//   operation, its merge into one undo step, the document's flush and the
//   pane's refresh) against the same default-parameter operations executed
//   directly on a job document without panes; 100 and 1000 steps;
// - UpdateRunList on 1,000 and 10,000 run pages, a rebuild and a rewrite
//   after one page moved, against filling a QStandardItemModel shown in a
//   tree view with the same texts;
// - the insertion index per mouse move while dragging over 10,000 rows.
// Prints the time ratios at the end.
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTreeView>

#include "bench/TesselBenchModel.h"
#include "bench/TesselPaneBench.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/imposition/TemplateOperations.h"
#include "tessel/panes/bars/RunListCtrl.h"
#include "tessel/panes/bars/RunListRows.h"
#include "tessel/panes/bars/RunPageParamFields.h"
#include "tessel/panes/bars/RunPagesBar.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

void Bleed_ThroughPane(benchmark::State& state) {
  bench::PaneProgram program;
  tessel::RunPagesBar& pane = *program.Panes().RunPages();
  // The pane's parameter controls are refreshed once before its bleed edit is fetched and stepped.
  pane.UpdateParamControls();
  tessel::UnitEdit& bleed = *pane.Edit(tessel::runparams::kBleed);
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) bleed.Step(-1, Qt::NoModifier);
  }
  // The count is taken after all iterations, so every step of every iteration must have merged
  // into a single operation.
  if (program.Document().GetOperationCount() != 1) state.SkipWithError("the steps did not merge");
}

void Bleed_Direct(benchmark::State& state) {
  bench::NullSink sink;
  tessel::CDocumentTESSEL document(sink);
  document.OnNewDocument(tessel::CDocumentTESSEL::kImpositionJob);
  auto& job = *dynamic_cast<tessel::ImpositionJob*>(document.GetLayoutSet().GetJob());
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) {
      // Each operation starts from the defaults plus one, so all of them carry the same value, and
      // mergeable lets Execute fold each into the one before, as the check after the loop demands.
      tessel::RunPageParams params = job.DefaultParams();
      params.bleed += 1;
      auto operation = std::make_unique<tessel::COpModifyTemplateSheet>(&document.GetLayoutSet(), params,
                                                                       tessel::runparams::kBleedKind, 8);
      operation->mergeable = 1;
      document.Execute(std::move(operation));
    }
  }
  if (document.GetOperationCount() != 1) state.SkipWithError("the operations did not merge");
  document.OnCloseDocument();
}

// A job of `count` run pages: the 100 pages of one work file over and over.
void FillRunList(bench::PaneProgram& program, int count) {
  constexpr int kPages = 100;
  // The same path is rewritten on each call; the folder is the process's private temporary one.
  const std::string path = (platform::PrivateTempFolder() / "run-pages-100.pdf").string();
  workfile_fixtures::WorkFile file;
  file.pages.resize(kPages);
  // The work file's pages are numbered 1 to 100, while the pairs below use the page index 0 to 99.
  for (int i = 0; i < kPages; ++i) file.pages[static_cast<std::size_t>(i)].sourcePage = i + 1;
  workfile_fixtures::WriteWorkFile(path, file);
  program.Document().GetLayoutSet().AddWorkFile(path, 77, 0);
  std::vector<int> pairs;
  // The pairs are a flat list of the 77 given to AddWorkFile and a page index; a count of 250
  // gives 500 ints, with indices 0-99, 0-99 and then 0-49.
  for (int i = 0; i < count; ++i) pairs.insert(pairs.end(), {77, i % kPages});
  program.Job().InsertRunPages(pairs, -1);
}

void RunList_Rebuild(benchmark::State& state) {
  bench::PaneProgram program;
  FillRunList(program, static_cast<int>(state.range(0)));
  tessel::RunPagesBar& pane = *program.Panes().RunPages();
  // Every iteration is a full rebuild (true) of all rows.
  for (auto _ : state) pane.UpdateRunList(true, {0}, 0);
  // The model must end up with one row per run page.
  if (pane.RunList()->Model().rowCount() != state.range(0)) state.SkipWithError("rows missing");
}

void RunList_RewriteAfterMove(benchmark::State& state) {
  bench::PaneProgram program;
  FillRunList(program, static_cast<int>(state.range(0)));
  tessel::RunPagesBar& pane = *program.Panes().RunPages();
  pane.UpdateRunList(true, {}, -1);
  const int last = static_cast<int>(state.range(0)) - 1;
  bool down = true;
  for (auto _ : state) {
    // The move itself is not timed. The index and the last argument alternate, so the first
    // iteration moves index 0 with false and the next moves index 1 with true.
    state.PauseTiming();
    program.Job().MoveRunPages({down ? 0 : 1}, 1, !down);
    down = !down;
    state.ResumeTiming();
    // down has already flipped, so after the first move the rewrite is told of index 1, and after
    // the second move it is told of index 0.
    pane.UpdateRunList(false, {down ? 0 : 1}, down ? 0 : 1);
  }
  // The last rewrite must have touched exactly two cells.
  if (pane.RunList()->Model().LastRewrittenCells() != 2 || last < 1) state.SkipWithError("not a rewrite of two cells");
}

void StandardModel_Fill(benchmark::State& state) {
  bench::PaneProgram program;
  FillRunList(program, static_cast<int>(state.range(0)));
  QTreeView view;
  view.setUniformRowHeights(true);
  QStandardItemModel model(0, 2);
  view.setModel(&model);
  const auto& pages = program.Job().RunPages();
  for (auto _ : state) {
    // The model is emptied each iteration, so every fill appends all rows into the same two
    // columns the run list uses.
    model.removeRows(0, model.rowCount());
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const tessel::RunListRow row = tessel::RunListRowOf(*pages[i], static_cast<int>(i));
      model.appendRow({new QStandardItem(QString::fromStdString(row.number)),
                       new QStandardItem(QString::fromStdString(row.page))});
    }
  }
}

// Mouse moves over 10,000 rows while a drag is on, each over another row.
void InsertionIndex_PerMove(benchmark::State& state) {
  bench::PaneProgram program;
  FillRunList(program, 10000);
  tessel::RunPagesBar& pane = *program.Panes().RunPages();
  // The frame is enlarged so the list's viewport is tall enough for the drag to cross many rows.
  program.Frame().resize(1000, 700);
  pane.UpdateRunList(true, {0}, 0);
  tessel::RunListCtrl& list = *pane.RunList();
  QWidget* port = list.viewport();
  auto send = [port](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, port->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(port, &event);
  };
  // The press is on column 1 of the first row. A move 20 px down is then needed to start the drag,
  // and the drag is checked before the loop.
  const QRect first = list.visualRect(list.Model().index(0, 1));
  send(QEvent::MouseButtonPress, first.center(), Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, first.center() + QPoint(0, 20), Qt::NoButton, Qt::LeftButton);
  if (!list.Dragging()) state.SkipWithError("no drag");
  // The max of 1 keeps the modulo below from dividing by zero if the viewport has no height.
  const int height = std::max(1, port->height() - 1);
  int y = 0;
  for (auto _ : state) {
    // y advances 7 px at a time and wraps at the viewport's height; with a height of 500 it runs
    // 7, 14, … 497, then 4.
    y = (y + 7) % height;
    send(QEvent::MouseMove, QPoint(first.center().x(), y), Qt::NoButton, Qt::LeftButton);
  }
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Escape is sent after the loop to end the drag before the program is torn down.
  QApplication::sendEvent(&list, &esc);
}

BENCHMARK(Bleed_ThroughPane)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Bleed_Direct)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(RunList_Rebuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(RunList_RewriteAfterMove)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(StandardModel_Fill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(InsertionIndex_PerMove)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Both run-list runs are compared with the same StandardModel_Fill times, and the folder name
  // gives this program its own settings folder.
  return bench::RunPaneBenchmarks(
      argc, argv, "bench-run-pages",
      {{"bleed spin steps through the Run Pages pane / operations executed directly, %5s steps", "Bleed_ThroughPane",
        "Bleed_Direct", {"100", "1000"}},
       {"run list rebuilt / QStandardItemModel filled, %5s run pages", "RunList_Rebuild", "StandardModel_Fill",
        {"1000", "10000"}},
       {"run list rewritten after one move / QStandardItemModel filled, %5s run pages", "RunList_RewriteAfterMove",
        "StandardModel_Fill", {"1000", "10000"}}});
}
