// Work files that changed on disk after they were read. A sheet is written
// or printed only from the files the job read: a file converted again
// (a new file under the old name, while the open one still reads the old),
// replaced in place (the old cross-reference table read over new bytes) or
// damaged in place would print old content, wrong objects or a plate left
// out. Every output looks at its placed files once before its first sheet,
// and one that changed stops it; where the file's pages still fit the job,
// it is read anew on the way, so that printing again prints it as it is.
#pragma once

#include <string>
#include <vector>

namespace tessel {

class CPageLayoutSet;
class CWorkFile;

// The work files whose pages the page elements and image marks of the
// set's `layouts` show (zero-based; a negative index is the current
// layout), each once, in the order met.
std::vector<CWorkFile*> PlacedWorkFiles(const CPageLayoutSet& set, const std::vector<int>& layouts);

// Looks at each file on disk once (CWorkFile::IsCurrentOnDisk). Empty when
// every one is the file that was read; otherwise each changed file is read
// anew where its pages still fit (CWorkFile::ReadAnew), and the result is
// why nothing may be written: a first line, then one line per changed
// file that names it and says what the operator can do.
std::string RefuseChangedWorkFiles(const std::vector<CWorkFile*>& files);

}  // namespace tessel
