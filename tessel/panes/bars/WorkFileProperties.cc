/*
 * Turns work-file data into label and value rows whose texts come from the catalog section
 * "FileBrowserBar". BrowserText fetches an entry and fills its printf-style placeholders through
 * FillFormat, a small formatter that takes only strings and doubles and returns an empty string on
 * any mismatch. WorkFileDetailRows uses it for sizes, counts, colours and screens.
 * WorkFilePropertyRows puts a name row in front of those. OpenWorkFileSummary opens a path for
 * such a summary only when it names an existing regular file.
 */
#include "tessel/panes/bars/WorkFileProperties.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "common/Numbers.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/Screen.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/WorkFileMessage.h"

namespace tessel {
namespace {

constexpr const char* kSection = "FileBrowserBar";

// A number as printf's conversion `conversion` writes it with `precision`
// (-1: the conversion's default) in the C locale, without the flags.
std::string Number(double value, char conversion, int precision) {
  // NaN and infinities get fixed spellings before any conversion, since the integer cast below
  // cannot take them.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  switch (conversion) {
    case 'd':
    case 'i':
    case 'u':
      // Integer conversions drop the fraction toward zero, e.g. 2.9 prints as 2.
      return common::FormatInt(static_cast<std::int64_t>(value));
    case 'f':
      return common::FormatFixed(value, precision < 0 ? 6 : precision);
    default:
      // Every other accepted conversion uses the general form; precision 0 is taken as 1, as
      // printf does for %g.
      return common::FormatGeneral(value, precision < 0 ? 6 : precision == 0 ? 1 : precision);
  }
}

}  // namespace

std::string FillFormat(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  std::size_t used = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    std::size_t j = i + 1;
    bool left = false;
    // Flags are skipped; only '-' has an effect, and it left-aligns the piece in its width.
    while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos)
      left |= format[j++] == '-';
    int width = 0, precision = -1;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') width = width * 10 + (format[j++] - '0');
    if (j < format.size() && format[j] == '.') {
      // A '.' with no digits after it means precision 0, as in printf.
      precision = 0;
      ++j;
      while (j < format.size() && format[j] >= '0' && format[j] <= '9')
        precision = precision * 10 + (format[j++] - '0');
    }
    // A specification that runs off the end of the format fails the whole fill.
    if (j >= format.size()) return {};
    const char conversion = format[j];
    std::string piece;
    if (conversion == '%') {
      // "%%" gives one '%' and uses no argument.
      piece = "%";
    } else if (std::string_view("sdiufge").find(conversion) != std::string_view::npos) {
      if (used >= args.size()) return {};
      const FormatArg& arg = args[used++];
      if (conversion == 's') {
        if (!std::holds_alternative<std::string>(arg)) return {};
        piece = std::get<std::string>(arg);
        // A precision on %s cuts the string, e.g. "%.2s" on "abc" gives "ab".
        if (precision >= 0 && piece.size() > static_cast<std::size_t>(precision)) piece.resize(precision);
      } else {
        if (!std::holds_alternative<double>(arg)) return {};
        piece = Number(std::get<double>(arg), conversion, precision);
      }
    } else {
      return {};
    }
    // Pads with spaces to the width: "%-5s|" with "ab" gives "ab   |" and "%5s" gives "   ab". A
    // longer piece is not cut.
    if (width > 0 && piece.size() < static_cast<std::size_t>(width))
      piece = left ? piece + std::string(width - piece.size(), ' ') : std::string(width - piece.size(), ' ') + piece;
    out += piece;
    // Resumes after the conversion character, which the loop's ++i then steps past.
    i = j;
  }
  // Unused arguments also fail the fill, so the format and its arguments must match one to one.
  if (used != args.size()) return {};
  return out;
}

std::string BrowserText(int id, const std::vector<FormatArg>& args) {
  const char* text = CatalogText(kSection, id);
  if (!text) return {};
  // Without arguments the text is returned as stored, with no '%' processing.
  if (args.empty()) return text;
  std::string filled = FillFormat(text, args);
  // An empty result means the catalog text did not take these arguments. The entry's built-in text
  // is then filled instead, and if that also fails or is absent the result stays empty.
  if (filled.empty()) {
    CTextCatalogSection* section = TextCatalog::Instance().FindSection(kSection);
    const CTextCatalogEntry* entry = section ? section->Find(id) : nullptr;
    if (entry && entry->BuiltIn()) filled = FillFormat(entry->BuiltIn(), args);
  }
  return filled;
}

std::vector<PropertyRow> NotAWorkFileRows(const std::string& path, int code) {
  const NotAddedFile file = NotAdded(path, code);
  // One row: its label is entry 12 when NotAdded marks the path as no work file, otherwise entry
  // 30, and its value is NotAdded's reason.
  return {{BrowserText(file.noWorkFile ? 12 : 30), file.reason}};
}

std::vector<PropertyRow> WorkFilePropertyRows(const CWorkFile& file, const MeasureUnits& units,
                                              std::string_view fileName) {
  // A given fileName replaces the name taken from the file's path.
  std::vector<PropertyRow> rows{{BrowserText(13), fileName.empty() ? std::filesystem::path(file.path).filename().string()
                                                                   : std::string(fileName)}};
  std::vector<PropertyRow> details = WorkFileDetailRows(file, units, file.separationPageCount, file.screens);
  rows.insert(rows.end(), std::make_move_iterator(details.begin()), std::make_move_iterator(details.end()));
  return rows;
}

std::vector<PropertyRow> WorkFileDetailRows(const CWorkFile& file, const MeasureUnits& units, int pageCount,
                                            const ScreenList& screens) {
  std::vector<PropertyRow> rows;
  const std::string unit = units.GetName(-1, true);
  auto size = [&](int id, double w, double h) {
    return BrowserText(id, {units.Convert(w, 0, -1), units.Convert(h, 0, -1), unit});
  };
  double w = 0, h = 0;
  // The first-page size row appears only when the file reports a size.
  if (file.GetFirstPageSize(w, h)) rows.push_back({BrowserText(14), size(15, w, h)});
  std::string trim;
  switch (file.GetPageGeometry(w, h)) {
    case CWorkFile::kFixedTrim: trim = size(17, w, h); break;
    case CWorkFile::kMixedTrim: trim = BrowserText(19); break;
    default: trim = BrowserText(18); break;
  }
  rows.push_back({BrowserText(16), trim});
  rows.push_back({BrowserText(20), common::FormatInt(file.workPageCount)});
  rows.push_back({BrowserText(21), common::FormatInt(pageCount)});
  std::string colors;
  // A file without separated pages gets entry 23 in place of plate names.
  if (!(file.pageKinds & CWorkFile::kHasSeparatedPages)) {
    colors = BrowserText(23);
  } else {
    for (const auto& color : file.plateColors) {
      if (!colors.empty()) colors += ", ";
      colors += color->name;
    }
  }
  rows.push_back({BrowserText(22), colors});
  for (std::size_t i = 0; i < screens.size();) {
    const std::string& name = screens[i].name;
    std::string value;
    // Consecutive screens whose names match, ignoring case, share one row; a name that comes back
    // after a different one starts another row.
    for (; i < screens.size() && EqualNamesNoCase(screens[i].name, name); ++i) {
      const CScreen& screen = screens[i];
      if (!value.empty()) value += ", ";
      // A frequency of zero shows entry 28 instead of frequency and angle.
      value += screen.frequency == 0 ? BrowserText(28) : BrowserText(27, {screen.frequency, screen.angle});
    }
    rows.push_back({BrowserText(26, {name}), value});
  }
  return rows;
}

int OpenWorkFileSummary(CWorkFile& file, const std::string& path) {
  struct stat status {};
  // A failed stat, or a path that is not a regular file (a directory, for one), closes the file
  // and returns -1 without trying to open it.
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    file.Close();
    return -1;
  }
  return file.Open(kSummaryFlags, path);
}

}  // namespace tessel
