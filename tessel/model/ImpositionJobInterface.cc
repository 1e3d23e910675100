/*
 * Holds one process-wide factory pointer: registering swaps in the new one and returns the old,
 * and MakeImpositionJob gives null until one is set.
 */
#include "tessel/model/ImpositionJobInterface.h"

#include <utility>

namespace tessel {
namespace {

ImpositionJobFactory g_factory = nullptr;

}  // namespace

ImpositionJobFactory RegisterImpositionJobFactory(ImpositionJobFactory factory) {
  return std::exchange(g_factory, factory);
}

std::unique_ptr<ImpositionJobInterface> MakeImpositionJob(CPageLayoutSet& set) {
  if (!g_factory) return nullptr;
  return g_factory(set);
}

}  // namespace tessel
