/*
 * Keeps each target's handlers in hash maps keyed by single id, plus a list of id ranges kept in
 * registration order, and walks a CommandChain to find the link that answers a command.
 * RouteUpdate and RouteCommand each scan the chain on their own from its first link.
 * ExecuteCommand runs the update pass first and runs the command only when the result is enabled.
 */
#include "tessel/app/commands/CommandRouting.h"

namespace tessel {

void CommandMap::On(int id, Handler handler) { commands_[id] = std::move(handler); }

// Ranges are appended and never replaced. When two ranges with a run handler cover the same id,
// FindRange returns the earlier one.
void CommandMap::OnRange(int first, int last, RangeHandler handler) {
  ranges_.push_back({first, last, std::move(handler), {}});
}

void CommandMap::OnUpdate(int id, UpdateHandler handler) { updates_[id] = std::move(handler); }

void CommandMap::OnUpdateRange(int first, int last, UpdateHandler handler) {
  ranges_.push_back({first, last, {}, std::move(handler)});
}

// Ranges are left alone, so a range covering the id can still answer Run, Update and the Has
// checks afterwards.
void CommandMap::Remove(int id) {
  commands_.erase(id);
  updates_.erase(id);
}

const CommandMap::Range* CommandMap::FindRange(int id, bool wantUpdate) const {
  for (const Range& r : ranges_)
    if (id >= r.first && id <= r.last && (wantUpdate ? static_cast<bool>(r.update) : static_cast<bool>(r.run)))
      return &r;
  return nullptr;
}

bool CommandMap::HasCommand(int id) const { return commands_.count(id) || FindRange(id, false); }

bool CommandMap::HasUpdate(int id) const { return updates_.count(id) || FindRange(id, true); }

// A single-id handler wins over any range that covers the same id.
bool CommandMap::Run(int id) const {
  if (auto it = commands_.find(id); it != commands_.end()) {
    // A copy: the handler may replace or remove itself.
    const Handler run = it->second;
    run();
    return true;
  }
  if (const Range* r = FindRange(id, false)) {
    const RangeHandler run = r->run;
    run(id);
    return true;
  }
  return false;
}

bool CommandMap::Update(CommandUpdate& update) const {
  if (auto it = updates_.find(update.Id()); it != updates_.end()) {
    it->second(update);
    return true;
  }
  if (const Range* r = FindRange(update.Id(), true)) {
    r->update(update);
    return true;
  }
  return false;
}

bool CommandTarget::OnCommand(int id) { return commands_.Run(id); }

bool CommandTarget::OnUpdateCommand(CommandUpdate& update) {
  if (commands_.Update(update)) return true;
  if (!commands_.HasCommand(update.Id())) return false;
  update.Enable(true);
  return true;
}

bool RouteCommand(const CommandChain& chain, int id) {
  for (CommandTarget* link : chain.Links())
    if (link && link->OnCommand(id)) return true;
  return false;
}

CommandUpdate RouteUpdate(const CommandChain& chain, int id) {
  CommandUpdate update(id);
  for (CommandTarget* link : chain.Links()) {
    if (link && link->OnUpdateCommand(update)) {
      update.SetHandled(true);
      return update;
    }
  }
  // Nobody knows the command: its entries and buttons are disabled.
  update.Enable(false);
  return update;
}

// The two passes can stop at different links. A link whose map has only an update handler answers
// the update, while the command then runs on the first later link that has a command handler.
bool ExecuteCommand(const CommandChain& chain, int id) {
  if (!RouteUpdate(chain, id).Enabled()) return false;
  return RouteCommand(chain, id);
}

}  // namespace tessel
