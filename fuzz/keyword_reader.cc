// The keyword tokenizer on arbitrary bytes: it must never crash, never
// return more than a line's worth of text, never count lines backwards, and
// its string escapes must round-trip.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"
#include "tessel/model/Screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tessel::CKeywordReader reader;
  reader.OpenBuffer(bytes);
  std::string text;
  double number = 0;
  int line = 0;
  for (;;) {
    const auto kind = reader.NextToken(text, number);
    if (reader.LineNumber() < line) std::abort();
    line = reader.LineNumber();
    if (kind == tessel::CKeywordReader::kEnd) break;
    if (text.size() > tessel::CKeywordReader::kMaxLine) std::abort();
    // A number without digits does not move the cursor: skip the line.
    if (reader.EmptyNumber()) reader.ReadRestOfLine();
    if (kind == tessel::CKeywordReader::kString) {
      std::string plain = tessel::UnescapeKeywordString(text);
      if (plain.find('\0') != std::string::npos) std::abort();
      if (tessel::UnescapeKeywordString(tessel::EscapeKeywordString(plain)) != plain) std::abort();
    }
  }
  // Every line the reader returns is short and has no break in it.
  tessel::CKeywordReader lines;
  lines.OpenBuffer(bytes);
  while (lines.ReadLine(text)) {
    if (text.size() > tessel::CKeywordReader::kMaxLine) std::abort();
    if (text.find_first_of("\r\n") != std::string::npos) std::abort();
  }
  // The one-line screen record: whatever it accepts it can write and read back.
  for (bool shortForm : {true, false}) {
    tessel::CScreen screen;
    if (!screen.Parse(bytes, shortForm)) continue;
    if (screen.name.size() > tessel::CScreen::kMaxName) std::abort();
    try {
      tessel::CScreen back;
      if (!back.Parse(screen.Format(shortForm), shortForm) || back.Compare(screen) != 0 || back.name != screen.name)
        std::abort();
    } catch (const std::exception&) {
      // A name no raw token carries, or a number that is not finite: refused.
    }
  }
  return 0;
}
