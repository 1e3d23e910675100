// A host that keeps the console text it is sent and answers every question
// "no": for tests that read what the interpreter printed.
#pragma once

#include <string>
#include <string_view>

#include "q5/core/host/Console.h"

namespace q5 {

struct RecordingHost : HostLink {
  std::string text;
  void write_text(std::string_view t) override { text += t; }
  void flush_text() override {}
  char ask_overwrite(std::string_view) override { return 'N'; }
  char ask_convert_last_page() override { return 'N'; }
};

}  // namespace q5
