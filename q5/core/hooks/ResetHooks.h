// Reset hooks: each module's function that puts its state back to the start
// of a run. They run once at start-up and again whenever the VM is reset, in
// ascending priority; equal priorities keep their registration order.
#pragma once

#include <cstdint>

namespace q5 {

using ResetHook = void (*)();

void register_reset_hook(ResetHook hook, std::int32_t priority);
void run_reset_hooks();
// Forgets every hook (for tests that build their own registry).
void clear_reset_hooks();

}  // namespace q5
