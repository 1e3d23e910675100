// The keyword tokenizer on arbitrary bytes: it must never crash, never
// return more than a line's worth of text, never count lines backwards, and
// its string escapes must round-trip.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"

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
  return 0;
}
