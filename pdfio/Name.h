// Interned atoms of PDF names and keywords. One atom exists per text, so
// names compare by pointer. 135 atoms are predefined with fixed indexes and
// live for the whole process; the others die with their last holder.
//
// The table is process-wide and used from one thread (see ThreadCheck.h).
#pragma once

#include <string>
#include <string_view>

#include "common/RefCounted.h"

namespace PDFIO {

// Indexes of the predefined atoms: NameId::kType, NameId::k_obj (keywords
// written in lower case get an underscore).
namespace NameId {
enum : int {
#include "pdfio/NameIndex.inc"
  kPredefinedCount = 135
};
}  // namespace NameId

class Name : public common::RefCounted {
public:
  const char* Text() const { return text_.c_str(); }
  std::string_view View() const { return text_; }
  // The predefined index, or -1.
  int Index() const { return index_; }

private:
  friend Name* InternName(std::string_view text);
  friend void InitNameTable();
  Name(std::string_view text, int index) : text_(text), index_(index) {}
  ~Name() override;

  std::string text_;
  int index_;
};

// The atom for `text`: an existing atom is returned as it is (its count is
// not changed); otherwise a new atom is made with count 0. Callers add the
// reference they keep.
Name* InternName(std::string_view text);

// Makes the predefined atoms on first use; later calls do nothing.
void InitNameTable();

// The predefined atom with `index` (0..134).
Name* Atom(int index);

// Number of atoms in the table (for tests).
std::size_t NameTableSize();

}  // namespace PDFIO
