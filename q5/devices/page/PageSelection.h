// Which pages of the run are written, and when the run stops.
//
// The switches "/pages=", "/from=" and "/to=" select pages by number
// (counted from 1 over the whole run, all input files together); every page
// is still painted, and the device drops the pages that are not selected.
// Once the last selected page has been shown the output is closed and the
// run ends: later pages and later input files are never run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace q5 {

// Pages 1 .. 8191 can be selected one by one; pages from 8192 on are
// always selected.
constexpr int PAGE_BITS = 8192;
constexpr int LAST_SELECTABLE_PAGE = PAGE_BITS - 1;

struct PAGE_SELECTION {
  std::uint8_t bits[PAGE_BITS / 8] = {};
  std::int32_t from = 0;
  // After finish_page_selection: the last selected page (the largest int
  // when the selection reaches 8191, so that long runs are never cut).
  std::int32_t to = 0;
  std::int32_t start_offset = 0;  // "/start=" minus 1: the first page's name number
  std::int32_t page_counter = 1;  // the page being painted, from 1
  bool skipped = false;           // the page being painted is not selected
};
extern PAGE_SELECTION page_selection;

// Adds the items of a "/pages=" list ("3", "2-10-4", "-5", "7-", joined by
// ","). An item that selects nothing sensible (a page below 1, a step of 0,
// a character other than digits and "-", a third "-") leaves the selection
// unchanged and returns the message that says why.
std::optional<std::string> add_page_list(std::string_view list);

// Completes the selection after the switches (every page when none was
// given), fixes the last selected page and starts counting at page 1.
void finish_page_selection();
// Whether page n (from 1) is outside the selection; never from 8192 on.
bool page_skipped(int n);
// Whether the page being painted is outside the selection.
inline bool current_page_skipped() { return page_selection.skipped; }
// A page was output: counts on; past the last selected page the current
// device's output is closed and the run ends with the status it has so far
// (no error frame can catch that and run more pages or files).
void next_page();

// The switch handler (priority 2000) and the reset hook (priority 1000).
bool page_range_switch(std::string_view word, std::string_view value);
void page_selection_reset();
void register_page_selection();

}  // namespace q5
