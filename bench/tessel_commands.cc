// The update pass of the program's commands (the state of every toolbar
// button and menu entry asked along the route and set on its action)
// against asking the same enable queries directly, for bars and menus of
// 100, 1000 and 10000 entries; prints the time ratios at the end. Runs on
// the offscreen platform unless another is asked for.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <memory>
#include <vector>

#include "bench/GuiBenchMain.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/commands/CommandTables.h"
#include "tessel/app/commands/DocumentCommands.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/frame/QtUiSink.h"
#include "tessel/model/LayoutDocument.h"

namespace {

using Query = bool (*)(const tessel::CDocumentTESSEL&);

// An enable query per command: the document's own where it has one, else
// a question about its content, as a view's handler would ask.
Query QueryOf(int id) {
  switch (id % 4) {
    case 0: return [](const tessel::CDocumentTESSEL& d) { return d.OnUpdateEditUndo(); };
    case 1: return [](const tessel::CDocumentTESSEL& d) { return d.OnUpdateEditRedo(); };
    case 2: return [](const tessel::CDocumentTESSEL& d) { return d.GetOperationCount() > 0; };
    default: return [](const tessel::CDocumentTESSEL& d) { return d.GetLayoutSet().GetLayoutCount() > 0; };
  }
}

// The commands that menus and toolbars show.
std::vector<int> Shown() {
  std::vector<int> all;
  for (int id : tessel::KnownCommands())
    if (tessel::MenuText(id) || !tessel::CommandImageName(id).empty()) all.push_back(id);
  return all;
}

// The program's commands, cycled to n entries (separators left out).
std::vector<int> Entries(std::size_t n) {
  const std::vector<int> all = Shown();
  std::vector<int> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = all[i % all.size()];
  return out;
}

struct Fixture {
  tessel::QtUiSink sink;
  tessel::CDocumentTESSEL document{sink};
  tessel::CommandTarget frame;
  tessel::DocumentCommands documentLink{document};
  tessel::CommandRegistry registry;

  Fixture() {
    document.OnNewDocument(tessel::CDocumentTESSEL::kManualJob);
    for (int id : tessel::KnownCommands()) {
      const Query query = QueryOf(id);
      frame.Commands().OnUpdate(id, [this, query](tessel::CommandUpdate& u) { u.Enable(query(document)); });
    }
    registry.SetChainSource([this] {
      tessel::CommandChain chain;
      chain.document = &documentLink;
      chain.mainFrame = &frame;
      return chain;
    });
  }
  ~Fixture() { document.OnCloseDocument(); }
};

void UpdatePass_Toolbar(benchmark::State& state) {
  Fixture f;
  tessel::CMyToolBar bar(f.registry);
  bar.SetButtons(Entries(std::size_t(state.range(0))));
  for (auto _ : state) bar.UpdateButtons();
}

void UpdatePass_Menu(benchmark::State& state) {
  Fixture f;
  // A menu holds an action once: the entries go into as many menus as it
  // takes, each opened in turn.
  const std::vector<int> entries = Entries(std::size_t(state.range(0)));
  std::vector<std::unique_ptr<QMenu>> menus;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i % Shown().size() == 0) menus.push_back(std::make_unique<QMenu>());
    menus.back()->addAction(f.registry.Action(entries[i]));
  }
  for (auto _ : state)
    for (const auto& menu : menus) f.registry.UpdateMenu(menu.get());
}

void DirectQueries(benchmark::State& state) {
  Fixture f;
  std::vector<Query> queries;
  for (int id : Entries(std::size_t(state.range(0)))) queries.push_back(QueryOf(id));
  for (auto _ : state) {
    int enabled = 0;
    for (Query q : queries) enabled += q(f.document);
    benchmark::DoNotOptimize(enabled);
  }
}

BENCHMARK(UpdatePass_Toolbar)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdatePass_Menu)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectQueries)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    reporter.print_cpu_ratios("toolbar update pass / direct queries, %5s buttons", "UpdatePass_Toolbar", "DirectQueries",
                              {"100", "1000", "10000"});
    reporter.print_cpu_ratios("menu update pass / direct queries, %5s entries", "UpdatePass_Menu", "DirectQueries",
                              {"100", "1000", "10000"});
  });
}
