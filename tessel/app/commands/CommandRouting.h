// How a command finds its handler, without Qt.
//
// Every object that handles commands (a pane, a view, a document, a child
// frame, the main frame, the application) is a CommandTarget: it registers
// in its CommandMap a handler per command id and, where the command's state
// depends on something, an update handler that enables, checks, renames or
// re-images the command's menu entries and buttons.
//
// A command runs through a CommandChain: the focused pane (when a pane has
// the focus), the active view, its document, the child frame, the main
// frame, the application. The first link that has a handler for the id
// runs it. The update pass asks the same links: the first link that knows
// the id (an update handler, or just a command handler, which enables it)
// gives the state; a command no link knows is disabled. Menus, keys and
// buttons run a command only after its update says it is enabled.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessel {

// The state an update handler fills in for one command.
class CommandUpdate {
public:
  explicit CommandUpdate(int id) : id_(id) {}

  int Id() const { return id_; }

  void Enable(bool on = true) { enabled_ = on; }
  // 0 no check mark, 1 checked.
  void SetCheck(int check = 1) { check_ = check; }
  // Replaces the menu entry's text (with its "\t" key text).
  void SetText(std::string text) { text_ = std::move(text); }
  // The button's image by name (a state image of CommandTables.h), or
  // empty for the command's own image.
  void SetImage(std::string name) { image_ = std::move(name); }

  bool Enabled() const { return enabled_; }
  // -1 when no handler set it.
  int Check() const { return check_; }
  const std::optional<std::string>& Text() const { return text_; }
  const std::optional<std::string>& Image() const { return image_; }
  // True once a link of the chain knew the command.
  bool Handled() const { return handled_; }
  void SetHandled(bool handled) { handled_ = handled; }

private:
  int id_;
  bool enabled_ = true;
  bool handled_ = false;
  int check_ = -1;
  std::optional<std::string> text_;
  std::optional<std::string> image_;
};

// A target's handlers by command id (the message map).
class CommandMap {
public:
  using Handler = std::function<void()>;
  using RangeHandler = std::function<void(int id)>;
  using UpdateHandler = std::function<void(CommandUpdate&)>;

  // Registers (or replaces) the handler of one id, or of every id from
  // first to last.
  void On(int id, Handler handler);
  void OnRange(int first, int last, RangeHandler handler);
  // Registers (or replaces) the update handler of one id or a range.
  void OnUpdate(int id, UpdateHandler handler);
  void OnUpdateRange(int first, int last, UpdateHandler handler);
  // Drops both handlers of an id (not of ranges).
  void Remove(int id);

  bool HasCommand(int id) const;
  bool HasUpdate(int id) const;
  // Runs the handler of the id; false when there is none.
  bool Run(int id) const;
  // Runs the update handler of the id; false when there is none.
  bool Update(CommandUpdate& update) const;

private:
  struct Range {
    int first, last;
    RangeHandler run;
    UpdateHandler update;
  };
  const Range* FindRange(int id, bool wantUpdate) const;

  std::unordered_map<int, Handler> commands_;
  std::unordered_map<int, UpdateHandler> updates_;
  std::vector<Range> ranges_;
};

class CommandTarget {
public:
  virtual ~CommandTarget() = default;

  CommandMap& Commands() { return commands_; }
  const CommandMap& Commands() const { return commands_; }

  // Runs the command when this target handles it. The default asks the
  // map; a pane first offers edit commands to its focused edit.
  virtual bool OnCommand(int id);
  // Fills the command's state when this target knows it: its update
  // handler runs, or, with only a command handler, the command is enabled.
  // False when the target does not know the id.
  virtual bool OnUpdateCommand(CommandUpdate& update);

private:
  CommandMap commands_;
};

// The links a command passes, in routing order; empty links are skipped.
struct CommandChain {
  CommandTarget* pane = nullptr;         // the pane that has the focus
  CommandTarget* view = nullptr;         // the active view
  CommandTarget* document = nullptr;     // the active view's document
  CommandTarget* childFrame = nullptr;   // the active document window
  CommandTarget* mainFrame = nullptr;    // the main window
  CommandTarget* application = nullptr;  // the program

  std::array<CommandTarget*, 6> Links() const {
    return {pane, view, document, childFrame, mainFrame, application};
  }
};

// The first link that handles the id runs it; false when none does.
bool RouteCommand(const CommandChain& chain, int id);
// The state of the id from the first link that knows it; disabled (and not
// handled) when none does.
CommandUpdate RouteUpdate(const CommandChain& chain, int id);
// What a menu entry, a key or a button does: the update first, then the
// command when it is enabled. False when it is disabled or nothing ran.
bool ExecuteCommand(const CommandChain& chain, int id);

}  // namespace tessel
