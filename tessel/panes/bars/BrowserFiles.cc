/*
 * Helpers behind the file browser pane, plus its stored settings. ListFolder reads a folder into
 * BrowserEntry records filtered by a comma-separated extension list. SizeText, TypeText and
 * ModifiedText give each entry's column texts, and SortEntries orders entries by one column with
 * folders first. StartFolder, HasParentFolder and ParentFolder serve navigation,
 * LayoutBrowserHeights splits the height between the list and the lower area, and
 * SplitSelectedFiles separates selected work files from other files.
 */
#include "tessel/panes/bars/BrowserFiles.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "tessel/model/WorkFile.h"
#include "tessel/panes/bars/WorkFileProperties.h"

namespace tessel {

namespace settings {
CRegStringSetting FileBrowser_Folder("FileBrowser_Folder", "");
CRegStringListSetting FileBrowser_WorkFolder("FileBrowser_WorkFolder");
CRegStringSetting FileBrowser_LastBrowsed("FileBrowser_LastBrowsed", "");
CRegStringSetting FileBrowser_FilterExtensions("FileBrowser_FilterExtensions", "pdf,tsd,ps,prn,eps");
CRegIntSetting FileBrowser_SortingColumn("FileBrowser_SortingColumn", 0, 3, 0);
CRegValueSetting FileBrowser_SortAscending("FileBrowser_SortAscending", 1);
CRegIntSetting FileBrowser_ColumnWidth0("FileBrowser_ColumnWidth0", 1, 10000, 100);
CRegIntSetting FileBrowser_ColumnWidth1("FileBrowser_ColumnWidth1", 1, 10000, 100);
CRegIntSetting FileBrowser_ColumnWidth2("FileBrowser_ColumnWidth2", 1, 10000, 100);
CRegIntSetting FileBrowser_ColumnWidth3("FileBrowser_ColumnWidth3", 1, 10000, 100);
CRegIntSetting FileBrowser_ShowInfo("FileBrowser_ShowInfo", 0, 9, 1);
CRegIntSetting FileBrowser_InfoHeight("FileBrowser_InfoHeight", -1, 9999999, -1);
CRegIntSetting FileInfo_ColumnWidth0("FileInfo_ColumnWidth0", -1, 10000, -1);
}  // namespace settings

namespace {

// ASCII only, so results do not depend on the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Name order: letter case aside, then by bytes.
bool NameBefore(const std::string& a, const std::string& b) {
  const auto less = [](char x, char y) {
    return static_cast<unsigned char>(Lower(x)) < static_cast<unsigned char>(Lower(y));
  };
  // Letters are compared case-folded first. Only names equal apart from case fall back to raw
  // bytes, so "A.pdf" sorts before "a.pdf" and no two different names compare equal.
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), less)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), less)) return false;
  return a < b;
}

std::string_view Extension(std::string_view name) {
  // The text after the last dot: "a.tar.gz" gives "gz". A name without a dot, or one ending in a
  // dot, gives an empty extension, which no filter lists.
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// Digits with a comma between each group of three.
std::string Grouped(std::uintmax_t value) {
  std::string digits = std::to_string(value);
  // Commas go in from the right so earlier positions stay valid: 1234567 becomes "1234,567" and
  // then "1,234,567".
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits;
}

}  // namespace

bool ExtensionListed(std::string_view filter, std::string_view fileName) {
  const std::string_view extension = Extension(fileName);
  if (extension.empty()) return false;
  // Only the first kMaxFilterText characters of the filter count.
  filter = filter.substr(0, kMaxFilterText);
  while (true) {
    const std::size_t comma = filter.find(',');
    // Pieces are compared untrimmed, so " ps" after a space does not match "ps". The last piece is
    // whatever follows the final comma.
    if (EqualNoCase(filter.substr(0, comma), extension)) return true;
    if (comma == std::string_view::npos) return false;
    filter.remove_prefix(comma + 1);
  }
}

bool ListFolder(const std::filesystem::path& folder, std::string_view filter, std::vector<BrowserEntry>& entries,
                std::error_code& error) {
  namespace fs = std::filesystem;
  // Entries are collected separately and moved into `entries` only on success, so a listing error
  // leaves the caller's vector as it was.
  std::vector<BrowserEntry> listed;
  fs::directory_iterator it(folder, error);
  if (error) return false;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return false;
    BrowserEntry entry;
    entry.path = it->path();
    entry.name = entry.path.filename().string();
    // Names that start with a dot are skipped.
    if (entry.name.starts_with('.')) continue;
    struct stat status {};
    // stat follows symbolic links. When it fails, the entry keeps statusRead false and counts as a
    // file, so it stays only if its extension is listed.
    if (::stat(entry.path.c_str(), &status) == 0) {
      entry.statusRead = true;
      entry.folder = S_ISDIR(status.st_mode);
      entry.size = static_cast<std::uintmax_t>(status.st_size);
      entry.modified = static_cast<std::int64_t>(status.st_mtime);
    }
    // Folders are kept whatever the filter.
    if (!entry.folder && !ExtensionListed(filter, entry.name)) continue;
    listed.push_back(std::move(entry));
  }
  if (error) return false;
  entries = std::move(listed);
  return true;
}

// Examples: 0 bytes gives "0 KB", 1 and 1024 bytes give "1 KB", 1025 gives "2 KB", and 1536000
// gives "1,500 KB".
std::string SizeText(const BrowserEntry& entry) {
  if (entry.folder || !entry.statusRead) return {};
  // Whole kilobytes, rounded up, as file lists show them.
  return Grouped(entry.size / 1024 + (entry.size % 1024 != 0 ? 1 : 0)) + " KB";
}

std::string TypeText(const BrowserEntry& entry) {
  if (entry.folder) return "File folder";
  std::string extension(Extension(entry.name));
  if (extension.empty()) return "File";
  // "report.pdf" gives "PDF File"; only ASCII letters are raised.
  for (char& c : extension)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return extension + " File";
}

std::string ModifiedText(const BrowserEntry& entry, const std::string& dateFormat) {
  if (!entry.statusRead || dateFormat.empty()) return {};
  const std::time_t time = static_cast<std::time_t>(entry.modified);
  std::tm local{};
  if (!localtime_r(&time, &local)) return {};
  char buffer[256];
  // strftime returns 0 when the text does not fit in 256 bytes or comes out empty, and that gives
  // an empty string.
  const std::size_t length = std::strftime(buffer, sizeof buffer, dateFormat.c_str(), &local);
  return std::string(buffer, length);
}

void SortEntries(std::vector<BrowserEntry>& entries, int column, bool ascending) {
  const auto before = [column, ascending](const BrowserEntry& a, const BrowserEntry& b) {
    // Folders come before files in both directions, because this test returns before `ascending`
    // is applied.
    if (a.folder != b.folder) return a.folder;
    int order = 0;
    switch (column) {
      case 1:
        // Entries whose status could not be read sort before read ones in ascending order, for
        // size and date alike.
        if (a.statusRead != b.statusRead) order = a.statusRead ? 1 : -1;
        else if (a.size != b.size) order = a.size < b.size ? -1 : 1;
        break;
      case 2: {
        const std::string ta = TypeText(a), tb = TypeText(b);
        if (ta != tb) order = NameBefore(ta, tb) ? -1 : 1;
        break;
      }
      case 3:
        if (a.statusRead != b.statusRead) order = a.statusRead ? 1 : -1;
        else if (a.modified != b.modified) order = a.modified < b.modified ? -1 : 1;
        break;
      default: break;
    }
    // Ties fall back to name order. Entries still equal keep their listing order, since
    // stable_sort is used.
    if (order == 0) order = NameBefore(a.name, b.name) ? -1 : NameBefore(b.name, a.name) ? 1 : 0;
    return ascending ? order < 0 : order > 0;
  };
  std::stable_sort(entries.begin(), entries.end(), before);
}

std::filesystem::path StartFolder(const std::string& stored) {
  std::error_code error;
  // A stored folder is used only if it is still a directory. Otherwise HOME is tried, then the
  // user's password entry, then the root.
  if (!stored.empty() && std::filesystem::is_directory(stored, error)) return std::filesystem::path(stored);
  std::string home;
  if (const char* env = std::getenv("HOME"); env && *env) {
    home = env;
  } else if (const passwd* user = getpwuid(geteuid()); user && user->pw_dir) {
    home = user->pw_dir;
  }
  if (!home.empty() && std::filesystem::is_directory(home, error)) return std::filesystem::path(home);
  return std::filesystem::path("/");
}

bool HasParentFolder(const std::filesystem::path& folder) {
  const std::filesystem::path normal = folder.lexically_normal();
  // False for an empty path and for a root such as "/".
  return !normal.empty() && normal != normal.root_path();
}

std::filesystem::path ParentFolder(const std::filesystem::path& folder) {
  std::filesystem::path normal = folder.lexically_normal();
  if (!normal.has_filename()) normal = normal.parent_path();  // "a/b/" -> "a/b"
  // "/a/b/" first becomes "/a/b" and then "/a"; a root is its own parent.
  return normal == normal.root_path() ? normal : normal.parent_path();
}

BrowserHeights LayoutBrowserHeights(int available, int minListHeight, int mode, int lowerHeight) {
  BrowserHeights out;
  out.mode = mode;
  if (mode == 0) {
    out.listHeight = available;
    out.lowerHeight = lowerHeight;
    return out;
  }
  // -1 means no stored height; the lower area then takes a third of what is left after the
  // splitter.
  int lower = lowerHeight == -1 ? (available - kSplitterHeight) / 3 : lowerHeight;
  // The list never shrinks below minListHeight, and the lower area gets the rest. Example:
  // available 400, minListHeight 200 and stored 300 give list 200 and lower 200 minus
  // kSplitterHeight. storeHeight is true because the height changed.
  const int list = std::max(available - lower - kSplitterHeight, minListHeight);
  lower = available - list - kSplitterHeight;
  // With too little room for a lower area it is switched off: mode 0, no stored height, and
  // switchedOff set for the caller.
  if (lower < 1) {
    out.mode = 0;
    out.lowerHeight = -1;
    out.listHeight = available;
    out.switchedOff = true;
    return out;
  }
  out.lowerHeight = lower;
  out.listHeight = list;
  out.storeHeight = lower != lowerHeight;
  return out;
}

void SplitSelectedFiles(const std::vector<std::filesystem::path>& selected,
                        std::vector<std::filesystem::path>& workFiles, std::vector<std::filesystem::path>& others,
                        std::vector<int>* failures) {
  workFiles.clear();
  others.clear();
  if (failures) failures->clear();
  for (const std::filesystem::path& path : selected) {
    struct stat status {};
    // Paths that cannot be stat'ed, and folders, go into neither list.
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) continue;
    CWorkFile file;
    // Code 0 makes the path a work file. Any other code puts it among the others, and failures,
    // when given, receives that code at the same index.
    const int code = OpenWorkFileSummary(file, path.string());
    if (code == 0) {
      workFiles.push_back(path);
      continue;
    }
    others.push_back(path);
    if (failures) failures->push_back(code);
  }
}

}  // namespace tessel
