// What the Print command hands the print dialog and what the print status
// window keeps of the converter's text, without Qt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

class CPageLayoutSet;

// Every layout of the document in order, the current one, and (only for a
// document whose layouts hold lists of plates) the plate names its layouts
// use.
struct PrintLists {
  std::vector<int> layouts;
  int current = 0;
  std::vector<std::string> colours;
  bool hasPlateLists = false;
};
PrintLists MakePrintLists(const CPageLayoutSet& set);

// The converter's console text as the status window shows it: the bytes as
// they come (a piece may end inside a UTF-8 character). Once the text holds
// more than kLimit bytes, the lines that start before max(kKeep, size -
// kLimit) are dropped, so the lines of the last kLimit bytes stay; text
// without a line start there is cut at that point (on a character
// boundary). Each byte is copied a bounded number of times: any amount of
// text costs time in proportion to it and memory of at most kLimit plus
// the piece being added.
class ConsoleTail {
public:
  static constexpr std::size_t kLimit = 16384;
  static constexpr std::size_t kKeep = 8192;

  void Append(std::string_view bytes);
  const std::string& Text() const { return text_; }
  // The length of the text without a UTF-8 character cut off at its end.
  std::size_t CompleteLength() const;
  // Bytes dropped from the head so far.
  std::size_t Dropped() const { return dropped_; }
  void Clear();

private:
  std::string text_;
  std::size_t dropped_ = 0;
};

}  // namespace tessel
