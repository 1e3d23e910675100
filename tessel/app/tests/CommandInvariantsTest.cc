// What every command must have, wherever the program shows it: a toolbar
// button its image, prompt and tooltip; a menu entry a handler in the
// window that shows the menu, and the key text of its key table. A command
// added in one table and forgotten in another fails here, naming it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSize>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/commands/CommandStrings.h"
#include "tessel/app/commands/CommandTables.h"
#include "tessel/app/tests/DocumentWindowsFixture.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {
namespace {

// Menu commands no window handles, on purpose: the menu entry stays greyed.
const std::set<int> kLeftWithoutHandler = {
    cmd::kPressMarks,     // in the Pages menu and on the placer bar, never enabled
    cmd::kChangeOrigin,   // in the Layout menu, never enabled; no key either
};

// Menu entries whose key text is not their key table's: the menu names
// Ctrl+Alt where the keys are Ctrl+Shift, and Change Origo names a key no
// table binds. The program shows them so; kept as they are.
const std::set<int> kOwnMenuKeyText = {cmd::kChangeOrigin, cmd::kDrawPageFrame, cmd::kShowPageName};

constexpr MenuId kAllMenus[] = {MenuId::kNoDocument, MenuId::kLayout, MenuId::kTemplate, MenuId::kImposition};

// Every command entry of a menu bar, submenus included.
void ForEachMenuCommand(const std::vector<MenuItem>& items, const std::function<void(const MenuItem&)>& visit) {
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::kCommand) visit(item);
    if (item.kind == MenuItem::kPopup) ForEachMenuCommand(item.items, visit);
  }
}

// Every button list: the main window's bars and the panes' own.
std::vector<std::vector<int>> EveryToolbar() {
  std::vector<std::vector<int>> bars;
  for (ToolBarId bar : {ToolBarId::kStandard, ToolBarId::kPlacer, ToolBarId::kTemplate, ToolBarId::kImposition,
                        ToolBarId::kPositioning})
    bars.push_back(FindToolbarResource(bar)->buttons);
  for (PaneBarId bar : {PaneBarId::kFileBrowser, PaneBarId::kPreviewPages, PaneBarId::kScreens, PaneBarId::kWorkFiles})
    bars.push_back(PaneBarButtons(bar));
  return bars;
}

// A key text in one form: its modifiers sorted and the numeric pad named
// "Num", so that the menu's "Shift+Ctrl+N" and "Gray +" read as the table's
// "Ctrl+Shift+N" and "Num +".
std::string OneKeyForm(std::string_view text) {
  // The key is what follows the last '+' or space; a key text ending in '+'
  // names the plus key itself.
  const std::size_t cut = text.ends_with('+') ? text.size() - 1 : text.find_last_of("+ ") + 1;
  std::vector<std::string> modifiers;
  std::string word;
  for (char c : std::string(text.substr(0, cut)) + " ") {
    if (c != '+' && c != ' ') {
      word += c;
    } else if (!word.empty()) {
      modifiers.push_back(word == "Gray" ? "Num" : word);
      word.clear();
    }
  }
  std::sort(modifiers.begin(), modifiers.end());
  std::string form;
  for (const std::string& m : modifiers) form += m + "+";
  return form + std::string(text.substr(cut));
}

TEST(CommandInvariants, EveryToolbarButtonHasAnImageAPromptAndATooltip) {
  TextCatalog::Instance().Reset();
  int pictured = 0;
  for (const std::vector<int>& bar : EveryToolbar()) {
    for (int id : bar) {
      if (id == 0) continue;  // a separator
      SCOPED_TRACE(id);
      const CommandFacts* facts = FindCommandFacts(id);
      ASSERT_NE(facts, nullptr) << "a button without a row in the command table";
      ASSERT_NE(facts->face, ButtonFace::kNone) << "a button whose row shows nothing";
      if (facts->face == ButtonFace::kControl) continue;  // a label, an edit or a combo
      const QIcon icon = CommandIcon(id);
      ASSERT_FALSE(icon.isNull()) << CommandImageName(id) << " is not in the resource";
      EXPECT_EQ(icon.pixmap(QSize(16, 15), 1.0).size(), QSize(16, 15));
      EXPECT_EQ(icon.pixmap(QSize(16, 15), 2.0).size(), QSize(32, 30));
      EXPECT_FALSE(GetMessageString(id).empty()) << "no prompt in the catalog";
      EXPECT_FALSE(CommandTooltip(id).empty()) << "no tooltip in the catalog";
      ++pictured;
    }
  }
  EXPECT_GT(pictured, 30);
}

TEST(CommandInvariants, EveryMenuKeyTextIsItsKeyTables) {
  for (MenuId menu : kAllMenus) {
    ForEachMenuCommand(MenuResource(menu), [](const MenuItem& item) {
      SCOPED_TRACE(item.text);
      ASSERT_FALSE(std::string_view(item.text).empty()) << item.command << " has no menu text in its row";
      if (kOwnMenuKeyText.count(item.command)) return;
      const std::string_view text(item.text);
      const std::size_t tab = text.find('\t');
      const std::string shown = tab == std::string_view::npos ? "" : OneKeyForm(text.substr(tab + 1));
      std::vector<std::string> keys;
      for (const KeyChord& chord : KeysOf(KeyTableId::kMainWindow, item.command)) keys.push_back(OneKeyForm(KeyText(chord)));
      if (shown.empty()) EXPECT_TRUE(keys.empty()) << "the menu names no key of " << keys.size();
      else EXPECT_NE(std::find(keys.begin(), keys.end(), shown), keys.end()) << "the key table does not bind it";
    });
  }
}

// The program as it shows each menu bar: without a document, and on each
// tab of an imposition job.
class CommandHandlersTest : public DocumentWindowsTest {
protected:
  // The menu commands no link of the current route handles.
  std::vector<std::string> Unhandled() {
    const CommandChain chain = Frame().Registry().CurrentChain();
    std::vector<std::string> unhandled;
    ForEachMenuCommand(MenuResource(Frame().CurrentMenu()), [&](const MenuItem& item) {
      const auto links = chain.Links();
      const bool handled = std::any_of(links.begin(), links.end(), [&](CommandTarget* link) {
        return link && link->Commands().HasCommand(item.command);
      });
      if (!handled && !kLeftWithoutHandler.count(item.command))
        unhandled.push_back(std::to_string(item.command) + " " + item.text);
    });
    return unhandled;
  }
};

TEST_F(CommandHandlersTest, EveryMenuCommandHasAHandlerInTheWindowThatShowsIt) {
  CMainFrame& frame = Start();
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  ASSERT_EQ(frame.CurrentMenu(), MenuId::kNoDocument);
  EXPECT_EQ(Unhandled(), std::vector<std::string>{});

  ASSERT_TRUE(Run(cmd::kNewImpositionJob));
  CViewTabContainer& tabs = Active()->Container();
  const MenuId menuOfTab[] = {MenuId::kLayout, MenuId::kTemplate, MenuId::kImposition};
  for (int tab = 0; tab < 3; ++tab) {
    SCOPED_TRACE(tab);
    tabs.setCurrentIndex(tab);
    QApplication::processEvents();
    ASSERT_EQ(frame.CurrentMenu(), menuOfTab[tab]);
    EXPECT_EQ(Unhandled(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tessel
