#include "pdfio/Name.h"

#include <cstdint>
#include <unordered_map>

#include "pdfio/ThreadCheck.h"

namespace PDFIO {
namespace {

// FNV-1a over the text; any hash that keeps lookups fast would do.
struct FnvHash {
  std::size_t operator()(std::string_view s) const noexcept {
    std::uint32_t h = 0x811C9DC5u;
    for (unsigned char c : s) {
      h ^= c;
      h *= 16777619u;
    }
    return h ^ (h >> 10) ^ (h >> 20) ^ (h >> 30);
  }
};

using Table = std::unordered_map<std::string_view, Name*, FnvHash>;

// Never destroyed: atoms may be released during static destruction.
Table& TheTable() {
  static Table* table = new Table(2048);
  return *table;
}

const char* const kPredefinedTexts[NameId::kPredefinedCount] = {
#include "pdfio/PredefinedNames.inc"
};

Name* g_predefined[NameId::kPredefinedCount];

}  // namespace

Name::~Name() { TheTable().erase(text_); }

Name* InternName(std::string_view text) {
  AssertOwnerThread();
  if (!g_predefined[0]) InitNameTable();
  Table& table = TheTable();
  auto it = table.find(text);
  if (it != table.end()) return it->second;
  Name* atom = new Name(text, -1);
  table.emplace(atom->View(), atom);
  return atom;
}

void InitNameTable() {
  if (g_predefined[0]) return;
  for (int i = 0; i < NameId::kPredefinedCount; ++i) {
    Name* atom = new Name(kPredefinedTexts[i], i);
    TheTable().emplace(atom->View(), atom);
    // The table's own reference: a predefined atom never dies.
    atom->AddRef();
    g_predefined[i] = atom;
  }
}

Name* Atom(int index) {
  if (!g_predefined[0]) InitNameTable();
  return g_predefined[index];
}

std::size_t NameTableSize() { return TheTable().size(); }

}  // namespace PDFIO
