// The operand stack, the name table and the token text buffer are global to
// the process and unprotected: they belong to the first thread that touches
// them (the user-interface thread). Debug builds assert that no other thread
// does.
#pragma once

#include <cassert>
#include <thread>

namespace PDFIO {

#ifndef NDEBUG
inline void AssertOwnerThread() {
  static const std::thread::id owner = std::this_thread::get_id();
  assert(owner == std::this_thread::get_id() && "PDFIO used from a second thread");
}
#else
inline void AssertOwnerThread() {}
#endif

}  // namespace PDFIO
