/*
 * Holds the behaviour every operation shares: construction stores the set, the name id and the
 * modifies flag. Merging is allowed only between equal name ids when both operations are built
 * mergeable, yet the base Merge always yields null. The name text is looked up in the catalog
 * section "PageLayoutOperations".
 */
#include "tessel/model/PageLayoutOperation.h"

#include "tessel/model/TextCatalog.h"

namespace tessel {

CPageLayoutOperation::CPageLayoutOperation(CPageLayoutSet* set, int name, int modifies)
    : modifies(modifies), set_(set), name_(name) {}

// Steps go last in first out, as they were applied.
CPageLayoutOperation::~CPageLayoutOperation() {
  while (!subOperations_.empty()) subOperations_.pop_back();
}

int CPageLayoutOperation::CanMerge(const CPageLayoutOperation& other) const {
  return name_ == other.name_ && mergeable && other.mergeable ? 1 : 0;
}

std::unique_ptr<CPageLayoutOperation> CPageLayoutOperation::Merge(const CPageLayoutOperation&) const { return nullptr; }

const CTextCatalogEntry* CPageLayoutOperation::GetNameEntry() const {
  // kOpNone returns at once, so nameless steps never look up the catalog.
  if (name_ == kOpNone) return nullptr;
  CTextCatalogSection* section = TextCatalog::Instance().FindSection("PageLayoutOperations");
  return section ? section->Find(name_) : nullptr;
}

std::string CPageLayoutOperation::GetName() const {
  const CTextCatalogEntry* entry = GetNameEntry();
  return entry ? entry->Text() : std::string();
}

}  // namespace tessel
