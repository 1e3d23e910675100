// Finding pages in the page tree, and inherited page attributes.
#include <set>

#include "pdfio/Document.h"
#include "pdfio/Limits.h"

namespace PDFIO {

Object& Document::GetPage(Object& out, int index) {
  Object node;
  root.GetTyped(node, Atom(NameId::kPages), PDFOBJ_DICT);
  // A /Kids chain that leads back to a node being walked would loop.
  std::set<const DictData*> walked{node.DictValue()};
  std::int64_t counted = 0;
  for (;;) {
    Object kids;
    node.GetTyped(kids, Atom(NameId::kKids), PDFOBJ_ARRAY);
    const int count = kids.GetCount();
    bool descended = false;
    for (int i = 0; i < count && !descended; ++i) {
      Object kid, dict;
      kids.GetAt(kid, i);
      dict = kid;
      if (Object::Resolve(dict) != PDFOBJ_DICT) ThrowTypeError();
      Object type;
      dict.Lookup(type, Atom(NameId::kType));
      if (type.IsName(Atom(NameId::kPage))) {
        if (counted == index) {
          out = kid;
          return out;
        }
        ++counted;
        continue;
      }
      const std::int32_t pages = dict.GetIntValue(Atom(NameId::kCount), 0);
      if (pages <= 0) ThrowSyntaxError();
      if (index < counted + pages) {
        if (!walked.insert(dict.DictValue()).second || walked.size() > kMaxPageTreeDepth) ThrowSyntaxError();
        node = dict;
        descended = true;
      } else {
        counted += pages;
      }
    }
    if (!descended) {
      out = Object::Int(static_cast<std::int32_t>(counted < INT32_MAX ? counted : INT32_MAX));
      return out;
    }
  }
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
