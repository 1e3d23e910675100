/*
 * Builds the lists the print dialog starts from, and keeps a bounded tail of the converter's
 * console output. MakePrintLists reads the layout set once; ConsoleTail grows with Append and
 * trims from its head, while CompleteLength tells a reader how much of the text ends on a
 * character boundary.
 */
#include "tessel/app/print/PrintLists.h"

#include <algorithm>

#include "tessel/model/PageLayoutSet.h"

namespace tessel {

PrintLists MakePrintLists(const CPageLayoutSet& set) {
  PrintLists lists;
  const int count = set.GetLayoutCount();
  lists.layouts.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) lists.layouts.push_back(i);
  // Clamped into the layout range; 0 when there are no layouts or the count is negative.
  lists.current = std::clamp(set.GetCurrentLayoutIndex(), 0, std::max(count - 1, 0));
  lists.hasPlateLists = set.HasPlateLists() != 0;
  if (lists.hasPlateLists) set.CollectPlateColors(lists.colours, false);
  return lists;
}

namespace {

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void ConsoleTail::Append(std::string_view bytes) {
  text_.append(bytes);
  if (text_.size() <= kLimit) return;
  // E.g. 20000 bytes: from = max(8192, 3616) = 8192; searching from 8191 means a newline at 8191
  // itself makes the line at 8192 the first kept.
  const std::size_t from = std::max(kKeep, text_.size() - kLimit);
  // The first line that starts at `from` or later.
  std::size_t cut = from == 0 ? 0 : text_.find('\n', from - 1);
  if (cut == std::string::npos) {
    cut = from;
    while (cut < text_.size() && Continuation(text_[cut])) ++cut;
  } else {
    ++cut;
  }
  text_.erase(0, cut);
  dropped_ += cut;
}

std::size_t ConsoleTail::CompleteLength() const {
  std::size_t n = text_.size();
  // Back over at most three continuation bytes to the lead byte.
  std::size_t lead = n;
  for (int i = 0; i < 4 && lead > 0; ++i) {
    --lead;
    if (!Continuation(text_[lead])) break;
  }
  if (lead == n) return n;
  const unsigned char c = static_cast<unsigned char>(text_[lead]);
  // E.g. a text ending in E2 82: lead is the E2, which needs 3 bytes, only 2 are present, so the
  // length stops before it.
  const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return n - lead < need ? lead : n;
}

void ConsoleTail::Clear() {
  text_.clear();
  dropped_ = 0;
}

}  // namespace tessel
