// The interpreter of the memory-safety tests and the stress suite: the
// system operators' harness with the collector's operators as well, so that
// programs can collect (vmreclaim) and save and restore.
#pragma once

#include "q5/core/tests/SystemOpsTestSupport.h"
#include "q5/core/vm/Collector.h"

namespace q5::testing {

inline void register_safety_operators() {
  static bool done = false;
  if (done) return;
  register_system_operators();
  register_collector();
  done = true;
}

// A fresh interpreter as fresh_system_interpreter makes it, with the
// collector's parameters as a new run has them.
inline void safety_interpreter() {
  register_safety_operators();
  set_collect_every_poll(false);
  vm_modes.vm_threshold_param = 500000;
  vm_modes.vmreclaim_mode = 0;
  fresh_system_interpreter();
}

}  // namespace q5::testing
