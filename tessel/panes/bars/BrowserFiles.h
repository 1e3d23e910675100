// The File Browser pane apart from its widgets: its settings, the listing
// of one folder (folders, and files whose extension the filter names),
// the columns' texts and sort, where the pane starts, the heights of its
// parts, and the split of selected paths into work files and others.
//
// The listing is synchronous over std::filesystem: a folder is read whole
// before it is shown, so one that cannot be read is reported and the old
// folder stays. Names and paths keep their bytes (a name that is not valid
// UTF-8 shows with replacement characters and still opens).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tessel/model/RegSettings.h"

namespace tessel {

namespace settings {
extern CRegStringSetting FileBrowser_Folder;
extern CRegStringListSetting FileBrowser_WorkFolder;
extern CRegStringSetting FileBrowser_LastBrowsed;
extern CRegStringSetting FileBrowser_FilterExtensions;
extern CRegIntSetting FileBrowser_SortingColumn;
extern CRegValueSetting FileBrowser_SortAscending;
extern CRegIntSetting FileBrowser_ColumnWidth0;
extern CRegIntSetting FileBrowser_ColumnWidth1;
extern CRegIntSetting FileBrowser_ColumnWidth2;
extern CRegIntSetting FileBrowser_ColumnWidth3;
// Lower part: 0 none, 1 properties, any other value the preview.
extern CRegIntSetting FileBrowser_ShowInfo;
// Height of the lower part in pixels; -1 until first laid out.
extern CRegIntSetting FileBrowser_InfoHeight;
extern CRegIntSetting FileInfo_ColumnWidth0;
}  // namespace settings

// The longest filter text that is read; the rest is ignored.
inline constexpr std::size_t kMaxFilterText = 1000;

// True when the name's extension (after its last dot) equals one of the
// comma-separated entries of `filter`, ASCII letter case aside. Entries
// are compared as they stand, blanks included; a name without an
// extension is never listed.
bool ExtensionListed(std::string_view filter, std::string_view fileName);

struct BrowserEntry {
  std::filesystem::path path;
  std::string name;  // the bytes of the file name
  bool folder = false;
  bool statusRead = false;  // the entry's status could be read
  std::uintmax_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
};

// The folders and the listed files of `folder`, in no particular order;
// hidden entries (names starting with a dot) are left out, as file managers
// show a folder. False (and `error` set, `entries` untouched) when the folder cannot be
// read whole.
bool ListFolder(const std::filesystem::path& folder, std::string_view filter, std::vector<BrowserEntry>& entries,
                std::error_code& error);

// Column texts: 0 name, 1 size, 2 type, 3 modified. Size is empty for a
// folder and for an entry whose status could not be read, Modified for the
// latter; `dateFormat` is a strftime format applied in local time.
std::string SizeText(const BrowserEntry& entry);
std::string TypeText(const BrowserEntry& entry);
std::string ModifiedText(const BrowserEntry& entry, const std::string& dateFormat);

// Sorts by a column (0..3) in a direction; folders come before files in
// either direction, and equal keys go by name.
void SortEntries(std::vector<BrowserEntry>& entries, int column, bool ascending);

// The folder the pane starts in: the stored one when it is a folder, else
// the home folder (else "/").
std::filesystem::path StartFolder(const std::string& stored);
// The folder above; "/" has none (it stands for the top of the tree).
bool HasParentFolder(const std::filesystem::path& folder);
std::filesystem::path ParentFolder(const std::filesystem::path& folder);

// The heights of the pane's file list and lower part. `available` is the
// pane's height less the folder list and the toolbar; the splitter between
// the two parts is kSplitterHeight high.
inline constexpr int kSplitterHeight = 4;
struct BrowserHeights {
  int mode = 0;          // the lower part's mode after the layout (0: off)
  int lowerHeight = -1;  // -1 while off
  int listHeight = 0;
  bool storeHeight = false;  // lowerHeight changed and is to be stored
  bool switchedOff = false;  // the lower part was switched off for lack of room
  friend bool operator==(const BrowserHeights&, const BrowserHeights&) = default;
};
BrowserHeights LayoutBrowserHeights(int available, int minListHeight, int mode, int lowerHeight);

// Splits selected paths, in order: folders and paths whose status cannot
// be read are left out; a path that opens as a work file (metadata only,
// the pane's own temporary file) goes to `workFiles`, any other to
// `others`, and, when `failures` is given, the code its opening failed
// with to `failures`. The lists are emptied first.
void SplitSelectedFiles(const std::vector<std::filesystem::path>& selected,
                        std::vector<std::filesystem::path>& workFiles, std::vector<std::filesystem::path>& others,
                        std::vector<int>* failures = nullptr);

}  // namespace tessel
