// Finding pages in the page tree, and inherited page attributes.
#include <set>

#include "pdfio/Document.h"
#include "pdfio/Limits.h"

namespace PDFIO {
namespace {

// A node whose /Kids is an empty array: a tree of no pages, or an empty
// branch of one.
bool IsEmptyNode(const Object& node) {
  Object kids;
  node.Lookup(kids, Atom(NameId::kKids));
  return Object::Resolve(kids) == PDFOBJ_ARRAY && kids.GetCount() == 0;
}

}  // namespace

// Every page of the tree under `node`, in order, from one walk. A node met a
// second time (a /Kids cycle, or a subtree shared by two nodes, which would
// make the walk grow faster than the file) and a tree deeper than any real
// file are damage; the checks on each kid are those of the descent by /Count
// that looked up one page at a time.
void Document::BuildPageIndex(const Object& node, const Object& entry) {
  pageIndex.clear();
  // A catalog whose /Pages names a page rather than a tree: that page is the
  // document, as other readers take it.
  Object rootType;
  node.Lookup(rootType, Atom(NameId::kType));
  if (rootType.IsName(Atom(NameId::kPage))) {
    pageIndex.push_back(entry);
    return;
  }
  std::set<const DictData*> walked{node.DictValue()};
  struct Level {
    Object kids;
    std::size_t next = 0;
  };
  std::vector<Level> levels(1);
  node.GetTyped(levels[0].kids, Atom(NameId::kKids), PDFOBJ_ARRAY);
  while (!levels.empty()) {
    Level& level = levels.back();
    const std::vector<Object>& items = level.kids.ArrayValue()->items;
    if (level.next >= items.size()) {
      levels.pop_back();
      continue;
    }
    const Object kid = items[level.next++];
    Object dict = kid;
    if (Object::Resolve(dict) != PDFOBJ_DICT) ThrowTypeError();
    Object type;
    dict.Lookup(type, Atom(NameId::kType));
    if (type.IsName(Atom(NameId::kPage))) {
      pageIndex.push_back(kid);
      continue;
    }
    const std::int32_t pages = dict.GetIntValue(Atom(NameId::kCount), 0);
    if (pages == 0 && IsEmptyNode(dict)) continue;  // it holds no pages
    if (pages <= 0) ThrowSyntaxError();
    if (!walked.insert(dict.DictValue()).second || levels.size() + 1 > static_cast<std::size_t>(kMaxPageTreeDepth))
      ThrowSyntaxError();
    Level child;
    dict.GetTyped(child.kids, Atom(NameId::kKids), PDFOBJ_ARRAY);
    levels.push_back(std::move(child));
  }
}

void Document::DropPageIndex() {
  pageIndexBuilt = false;
  pageIndexError = 0;
  pageIndexCatalog.Clear();
  pageIndexNode.Clear();
  pageIndex.clear();
  pageIndex.shrink_to_fit();
}

Object& Document::GetPage(Object& out, int index) {
  Object node, entry;
  root.Lookup(entry, Atom(NameId::kPages));
  root.GetTyped(node, Atom(NameId::kPages), PDFOBJ_DICT);
  // The index belongs to one catalog and one tree: a caller that puts
  // another in place gets a new index.
  if (!pageIndexBuilt || pageIndexCatalog.DictValue() != root.DictValue() ||
      pageIndexNode.DictValue() != node.DictValue()) {
    DropPageIndex();
    try {
      BuildPageIndex(node, entry);
    } catch (PDFIO_ERROR_CODE code) {
      // A damaged tree fails every lookup the same way, without a new walk.
      pageIndex.clear();
      pageIndexError = code;
    }
    pageIndexBuilt = true;
    pageIndexCatalog = root;
    pageIndexNode = node;
  }
  if (pageIndexError) ThrowError(static_cast<PDFIO_ERROR_CODE>(pageIndexError));
  if (index >= 0 && static_cast<std::size_t>(index) < pageIndex.size()) {
    out = pageIndex[index];
    return out;
  }
  const std::size_t count = pageIndex.size();
  out = Object::Int(static_cast<std::int32_t>(count < INT32_MAX ? count : INT32_MAX));
  return out;
}

void Object::InheritKey(Object& page, Name* key) {
  Object value;
  page.Lookup(value, key);
  if (!value.IsNull()) return;
  Object node;
  page.Lookup(node, Atom(NameId::kParent));
  for (int depth = 0; !node.IsNull(); ++depth) {
    // A /Parent chain deeper than any real tree is a cycle.
    if (depth >= kMaxPageTreeDepth) ThrowSyntaxError();
    node.Lookup(value, key);
    if (!value.IsNull()) {
      page.SetKey(key, value);
      return;
    }
    Object parent;
    node.Lookup(parent, Atom(NameId::kParent));
    node = parent;
  }
}

}  // namespace PDFIO
