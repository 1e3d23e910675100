/*
 * Implements the print dialog's rules apart from the dialog itself. It parses the range text,
 * narrows a list of zero-based layout indices by range and by odd or even choice, maintains the
 * remembered per-printer flag entries, and derives which controls are checked and enabled.
 * FilterLayouts combines ParsePrintRange, KeepInRanges and KeepOddEven, and reports failures
 * through RangeParse's text id and caret. Printer entries are strings of the form "L,F,name",
 * maintained by FindPrinterEntry, SetPrinterEntry and KeepListedPrinters.
 */
#include "tessel/output/PrintDialogModel.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <strings.h>

namespace tessel::output {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One item of the range text, from `pos` up to `end`. Returns false with
// `stop` set on a syntax error.
struct ItemParser {
  std::string_view text;
  std::size_t pos;
  std::size_t end;

  void SkipSpace() {
    while (pos < end && IsSpace(text[pos])) ++pos;
  }
  // The value builds up in a long long, so the INT_MAX check happens before an int would overflow.
  // On overflow, pos goes back to the number's first digit so the caret points there. Returns
  // false when no digit was read.
  bool Number(int& value) {
    long long n = 0;
    std::size_t start = pos;
    while (pos < end && IsDigit(text[pos])) {
      n = n * 10 + (text[pos] - '0');
      if (n > INT_MAX) {  // a number no document reaches: stop at its digit
        pos = start;
        return false;
      }
      ++pos;
    }
    value = static_cast<int>(n);
    return pos > start;
  }
};

}  // namespace

RangeParse ParsePrintRange(std::string_view text) {
  RangeParse result;
  std::size_t start = 0;
  // The `<=` makes an empty text, and the empty piece after a trailing separator, run once; empty
  // or blank items add nothing.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(",;", start);
    if (end == std::string_view::npos) end = text.size();
    ItemParser p{text, start, end};
    p.SkipSpace();
    // Every syntax error sets text 10 with the caret at the offending position and discards any
    // ranges already read.
    auto fail = [&](std::size_t caret) {
      result.ok = false;
      result.text = 10;
      result.caret = caret;
      result.ranges.clear();
      return result;
    };
    if (p.pos < end) {
      // The accepted forms are "n", "n-", "n-m", "-m" and "-". Without a first number, a defaults
      // to 1, so "-4" means layouts 1 to 4.
      int a = 1, b = -1;
      bool haveFirst = false;
      if (IsDigit(text[p.pos])) {
        if (!p.Number(a)) return fail(p.pos);
        haveFirst = true;
        b = a;
        p.SkipSpace();
      } else if (text[p.pos] != '-') {
        return fail(p.pos);
      }
      bool dash = false;
      if (p.pos < end) {
        if (text[p.pos] != '-') return fail(p.pos);
        dash = true;
        ++p.pos;
        p.SkipSpace();
        b = -1;
        if (p.pos < end) {
          if (!IsDigit(text[p.pos]) || !p.Number(b)) return fail(p.pos);
          p.SkipSpace();
          if (p.pos < end) return fail(p.pos);
        }
      }
      if (dash && !haveFirst && b < 0) {
        // "-" alone selects nothing.
      } else {
        // Example: "3-5" stores {2, 4}, "7-" stores the open-ended {6, -1}, and "5-3" fails with
        // the caret at the item's end.
        if (b >= 0 && a > b) return fail(end);
        result.ranges.push_back({a - 1, b < 0 ? -1 : b - 1});
      }
    }
    start = end + 1;
  }
  // Text that parses but names no range, such as "" or "-", is reported with text 11.
  if (result.ranges.empty()) {
    result.text = 11;
    result.caret = 0;
    return result;
  }
  result.ok = true;
  return result;
}

void KeepInRanges(std::vector<int>& layouts, const std::vector<LayoutRange>& ranges) {
  std::erase_if(layouts, [&](int index) {
    return std::none_of(ranges.begin(), ranges.end(), [&](const LayoutRange& r) {
      return index >= r.first && (r.last < 0 || index <= r.last);
    });
  });
}

void KeepOddEven(std::vector<int>& layouts, int choice) {
  if (choice != 1 && choice != 2) return;
  // Zero-based index 0 is layout 1, an odd layout.
  int keptBit = choice == 1 ? 0 : 1;
  // Example: choice 1 keeps indices 0, 2 and 4 (layouts 1, 3 and 5), while choice 2 keeps 1, 3 and
  // 5; any other choice keeps all.
  std::erase_if(layouts, [&](int index) { return (index & 1) != keptBit; });
}

RangeParse FilterLayouts(std::vector<int>& layouts, int current, int printRange, std::string_view rangeText,
                         int oddEven) {
  // Works on a copy, so `layouts` is unchanged whenever an error is returned. printRange 0 takes
  // only the current layout and ignores odd/even, and 2 applies the typed ranges. Any other value
  // keeps every layout before the odd/even filter.
  std::vector<int> kept = layouts;
  RangeParse result;
  result.ok = true;
  if (printRange == 0) {
    kept = {current};
  } else {
    if (printRange == 2) {
      result = ParsePrintRange(rangeText);
      if (!result.ok) return result;
      KeepInRanges(kept, result.ranges);
    }
    KeepOddEven(kept, oddEven);
  }
  if (kept.empty()) {
    result.ok = false;
    result.text = 11;
    result.caret = 0;
    return result;
  }
  layouts = std::move(kept);
  return result;
}

namespace {

// An entry is "L,F,name": L is the layout-size digit, F the fit-to-page digit, and the printer
// name starts at offset 4.
bool ValidEntry(const std::string& e) {
  return e.size() >= 4 && (e[0] == '0' || e[0] == '1') && e[1] == ',' && (e[2] == '0' || e[2] == '1') &&
         e[3] == ',';
}

std::string FormatEntry(std::string_view name, PrinterFlags flags) {
  std::string e;
  e += flags.layoutSize ? '1' : '0';
  e += ',';
  e += flags.fit2Page ? '1' : '0';
  e += ',';
  e += name;
  return e;
}

}  // namespace

// Drops malformed entries and later duplicates of `name` (compared exactly), and takes the flags
// of the first match. When there is no match, it appends an entry with default flags, so
// afterwards exactly one entry names the printer.
PrinterFlags FindPrinterEntry(std::vector<std::string>& entries, std::string_view name) {
  PrinterFlags flags;
  bool found = false;
  std::vector<std::string> kept;
  for (auto& e : entries) {
    if (!ValidEntry(e)) continue;
    if (std::string_view(e).substr(4) == name) {
      if (found) continue;
      found = true;
      flags.layoutSize = e[0] == '1';
      flags.fit2Page = e[2] == '1';
    }
    kept.push_back(std::move(e));
  }
  if (!found) kept.push_back(FormatEntry(name, flags));
  entries = std::move(kept);
  return flags;
}

void SetPrinterEntry(std::vector<std::string>& entries, std::string_view name, PrinterFlags flags) {
  // Called first so that exactly one matching entry exists to be rewritten.
  FindPrinterEntry(entries, name);
  for (auto& e : entries)
    if (std::string_view(e).substr(4) == name) {
      e = FormatEntry(name, flags);
      return;
    }
}

void KeepListedPrinters(std::vector<std::string>& entries, const std::vector<std::string>& names) {
  std::erase_if(entries, [&](const std::string& e) {
    // A malformed entry names no printer.
    if (!ValidEntry(e)) return true;
    std::string_view name = std::string_view(e).substr(4);
    return std::none_of(names.begin(), names.end(), [&](const std::string& n) {
      // Unlike FindPrinterEntry, this comparison ignores letter case.
      return n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0;
    });
  });
}

PrintControls UpdateControls(const PrintControlInput& in) {
  PrintControls c;
  // Output type 2 is a printer. For any other output the properties button is off, PostScript
  // capability is assumed, and the where list is shown.
  const bool printer = in.outputType == 2;
  c.properties = printer;
  c.capable = printer ? in.postScriptCapable : true;
  c.whereList = !printer;

  // For non-printer output, or a printer on a file port, the print-to-file pair is fixed whatever
  // in.printToFile says.
  if (!printer || in.filePort)
    c.printToFile = {true, false};
  else
    c.printToFile = {in.printToFile, true};

  c.layoutSize = {c.capable && (in.layoutSize || !printer), c.capable && printer};

  // Colour preview can be enabled only for a printer, and it is chosen only for a printer with
  // allTypeAsColor set; otherwise separations are chosen.
  if (in.hasPlateLists) {
    c.colourPreview.enabled = printer;
    c.separations.enabled = true;
    bool preview = printer && in.allTypeAsColor;
    c.colourPreview.checked = preview;
    c.separations.checked = !preview;
  }

  const bool preview = c.colourPreview.checked;
  // Example: a printer that cannot take PostScript has capable false, so fit-to-page is checked
  // and disabled and both layout-size values are false. Otherwise fit-to-page is checked when
  // layout size is off and either the printer's fit flag or the colour preview asks for it. It can
  // be changed only on a capable printer without layout size or preview.
  c.fitToPage.checked = !c.capable || (!in.layoutSize && ((printer && in.fit2Page) || preview));
  c.fitToPage.enabled = c.capable && printer && !in.layoutSize && !preview;

  c.colourList = in.hasColours && c.separations.checked;

  // Page names follow fit-to-page: they are available, and can stay checked, only while
  // fit-to-page is checked.
  c.pageNames.enabled = c.fitToPage.checked;
  c.pageNames.checked = in.printPageNames && c.fitToPage.checked;
  return c;
}

}  // namespace tessel::output
