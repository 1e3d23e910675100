/*
 * Turns the page-range switches into a bitmap of selectable pages and then counts pages as they
 * are output. page_range_switch sets bits straight away for "/pages=" lists and only stores
 * "/from=" and "/to=". finish_page_selection must run after all switches and before the first
 * page: it merges the range into the bitmap, replaces `to` with the last selected page and sets
 * the skip flag for page 1. next_page then advances the counter, and once it passes `to` it closes
 * the output and ends the process.
 */
#include "q5/devices/page/PageSelection.h"

#include <climits>
#include <cstring>
#include <vector>

#include "common/Numbers.h"
#include "q5/core/hooks/GraphicsLink.h"
#include "q5/core/hooks/OutDevice.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Switches.h"
#include "q5/devices/page/PageDevice.h"
#include "q5/graphics/paint/Image.h"

namespace q5 {

PAGE_SELECTION page_selection;

namespace {

constexpr const char* kPageRangeHelp =
    "Kezdőlap: /from=<szám>\n"
    "Végap: /to=<szám>\n"
    "Megadott lapok: /pages=from[-to[-step]],...\n"
    "Első lap száma: /start=<szám>\n"
    "Színkivonatok kiterjesztései: /ext=<string>\n"
    "Normál színsorrend: /cmyk\n"
    "Más program színsorrendje: /quark\n";

// Page n sits in byte n>>3 at bit n&7, so page 10 is byte 1, bit 2. n must be 0..8191.
void set_bit(int n) { page_selection.bits[n >> 3] |= static_cast<std::uint8_t>(1u << (n & 7)); }
bool bit(int n) { return page_selection.bits[n >> 3] & (1u << (n & 7)); }

bool any_bit() {
  for (std::uint8_t b : page_selection.bits)
    if (b) return true;
  return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A run of digits, saturating far above any page number.
std::int64_t read_number(std::string_view text, std::size_t& at) {
  std::int64_t n = 0;
  while (at < text.size() && is_digit(text[at])) {
    // Digits past 1000000000 are read but not added, so the value stays below 10^10 and cannot
    // overflow.
    if (n < 1000000000) n = n * 10 + (text[at] - '0');
    ++at;
  }
  return n;
}

struct PAGE_ITEM {
  std::int64_t first, last, step;
};

std::optional<std::string> parse_item(std::string_view item, PAGE_ITEM& out) {
  const std::string quoted = "\"" + std::string(item) + "\"";
  if (item.empty()) return "an empty item selects nothing";
  if (item.find_first_not_of("0123456789-") != std::string_view::npos)
    return quoted + " holds other characters than digits and \"-\"";
  std::size_t at = 0;
  // Defaults make "-5" mean 1..5, and a lone number becomes a one-page item because last copies
  // first.
  out = PAGE_ITEM{1, 0, 1};
  if (is_digit(item[0])) out.first = read_number(item, at);
  out.last = out.first;
  if (at < item.size() && item[at] == '-') {
    ++at;
    out.last = at < item.size() && is_digit(item[at]) ? read_number(item, at) : LAST_SELECTABLE_PAGE;
    if (at < item.size() && item[at] == '-') {
      ++at;
      if (at == item.size()) return quoted + " has no step after its second \"-\"";
      out.step = read_number(item, at);
    }
  }
  if (at != item.size()) return quoted + " has more than three parts";
  if (out.first < 1 || out.last < 1) return quoted + " names a page below 1";
  if (out.step < 1) return quoted + " has a step of 0";
  if (out.last < out.first) return quoted + " ends before it begins";
  return std::nullopt;
}

void add_item(const PAGE_ITEM& item) {
  // The clamp keeps every bit index within the map. An item whose first page is above 8191 sets
  // nothing, because its first then exceeds its clamped last. For example, "2-10-4" sets 2, 6 and
  // 10.
  const std::int64_t last = item.last > LAST_SELECTABLE_PAGE ? LAST_SELECTABLE_PAGE : item.last;
  for (std::int64_t n = item.first; n <= last; n += item.step) set_bit(static_cast<int>(n));
}

[[noreturn]] void refuse(std::string_view word, const std::string& why) {
  fatal_exit("Error: " + std::string(word) + ": " + why + "\n");
}

std::int32_t switch_int(std::string_view word, std::string_view value) {
  auto n = common::ParseInt32(value);
  if (!n) refuse(word, "\"" + std::string(value) + "\" is not a whole number");
  return *n;
}

bool starts_with_nocase(std::string_view word, std::string_view prefix) {
  if (word.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> add_page_list(std::string_view list) {
  std::vector<PAGE_ITEM> items;
  std::size_t at = 0;
  for (;;) {
    std::size_t comma = list.find(',', at);
    std::string_view text = list.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    PAGE_ITEM item{};
    // Every item is parsed before any bit is set, so one bad item leaves the selection untouched.
    if (auto why = parse_item(text, item)) return why;
    items.push_back(item);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  for (const PAGE_ITEM& item : items) add_item(item);
  return std::nullopt;
}

void finish_page_selection() {
  PAGE_SELECTION& s = page_selection;
  // The bitmap is used alone only when neither "/from=" nor "/to=" was given and "/pages=" set
  // something. In every other case the from..to range (defaults 1..8191) is added to the bits
  // already set.
  if (!(s.from < 1 && s.to < 1 && any_bit())) {
    if (s.to < 1 || s.to > LAST_SELECTABLE_PAGE) s.to = LAST_SELECTABLE_PAGE;
    if (s.from < 1) s.from = 1;
    for (int n = s.from; n <= s.to; ++n) set_bit(n);
  }
  int last = 0;
  for (int n = LAST_SELECTABLE_PAGE; n >= 1; --n)
    if (bit(n)) {
      last = n;
      break;
    }
  // When page 8191 is selected, the always-selected pages from 8192 on follow it, so the end is
  // unbounded.
  s.to = last == LAST_SELECTABLE_PAGE ? INT_MAX : last;
  s.page_counter = 1;
  s.skipped = page_skipped(1);
}

bool page_skipped(int n) {
  if (n >= PAGE_BITS) return false;
  // Page 0 is never set in the map, so it also counts as skipped.
  if (n < 0) return true;
  return !bit(n);
}

void next_page() {
  PAGE_SELECTION& s = page_selection;
  // The counter saturates instead of overflowing.
  if (s.page_counter < INT_MAX) ++s.page_counter;
  s.skipped = page_skipped(s.page_counter);
  // Passing the last selected page ends the process here, after the output is closed and the
  // lost-page count is reported.
  if (s.to < s.page_counter) {
    if (OUTDEVICE* device = current_output_device()) device->close_output();
    report_pages_not_output();
    exit_with_status(exit_status);
  }
}

bool page_range_switch(std::string_view word, std::string_view value) {
  if (switch_matches(word, "/pages=")) {
    if (auto why = add_page_list(value)) refuse(word, *why);
  } else if (switch_matches(word, "/from=")) {
    page_selection.from = switch_int(word, value);
  } else if (switch_matches(word, "/to=")) {
    page_selection.to = switch_int(word, value);
  } else if (starts_with_nocase(word, "/start=")) {
    // The number is read from the word after its seven prefix bytes; `value` is not used.
    const std::int32_t start = switch_int(word, word.substr(7));
    // INT32_MIN is refused because subtracting 1 from it would overflow.
    if (start == INT32_MIN) refuse(word, "the first page number is out of range");
    page_selection.start_offset = start - 1;
  } else if (!switch_matches(word, "/ext=") && !switch_matches(word, "/quark") && !switch_matches(word, "/cmyk")) {
    return false;
  }
  return true;
}

void page_selection_reset() { page_selection = PAGE_SELECTION{}; }

void register_page_selection() {
  register_switch_handler(page_range_switch, 2000, kPageRangeHelp);
  register_reset_hook(page_selection_reset, 1000);
  image_hooks.page_not_selected = current_page_skipped;
}

}  // namespace q5
