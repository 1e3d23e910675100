// The catalog of texts that the program composes for the user at run time
// (messages, captions, button sets, operation names, error lines). Each
// source of texts owns one section named after it; each entry has a small
// numeric id and a built-in English text. At start-up "tessel.str" in the
// program folder may replace any entry's text, so the interface can be
// translated or reworded without rebuilding.
//
// The sections and their entries are registered from one explicit list in
// a fixed order (TextCatalogTexts.cc), never by static initialisers, so the
// catalog's order, and the order of a written catalog file, never depends on
// link order.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

class UiSink;

class CTextCatalogEntry {
public:
  CTextCatalogEntry(int id, const char* builtIn) : id_(id), builtIn_(builtIn) {
    if (builtIn) text_ = builtIn;
  }
  int Id() const { return id_; }
  // The current text; empty for an entry without a text.
  const std::string& Text() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  bool HasText() const { return builtIn_ != nullptr || owned_; }
  // The compiled-in text, or null.
  const char* BuiltIn() const { return builtIn_; }
  // True once the text came from the catalog file.
  bool Owned() const { return owned_; }

  void Replace(std::string text) {
    text_ = std::move(text);
    owned_ = true;
  }

private:
  int id_;
  const char* builtIn_;
  std::string text_;
  bool owned_ = false;
};

class CTextCatalogSection {
public:
  enum Kind { kList, kTable };
  CTextCatalogSection(std::string name, Kind kind) : name_(std::move(name)), kind_(kind) {}

  const std::string& Name() const { return name_; }
  Kind GetKind() const { return kind_; }

  // Adds an entry. In a list section an entry without a text (null) is
  // never found and never receives a text from the file; in a table
  // section the entries are kept sorted by id.
  const CTextCatalogEntry& Add(int id, const char* builtIn);

  // The text of the entry with that id, or null. A list section answers
  // with the first registered entry of the id.
  const char* GetText(int id) const;
  CTextCatalogEntry* Find(int id);

  // The entries in iteration order: registration order for a list section,
  // ascending id for a table section.
  const std::vector<CTextCatalogEntry*>& Entries() const { return order_; }

private:
  std::string name_;
  Kind kind_;
  std::deque<CTextCatalogEntry> storage_;  // stable addresses
  std::vector<CTextCatalogEntry*> order_;
};

class TextCatalog {
public:
  // The process-wide catalog, built from the registration list on first use.
  static TextCatalog& Instance();

  CTextCatalogSection& AddSection(std::string name, CTextCatalogSection::Kind kind = CTextCatalogSection::kList);
  // First section whose name matches without regard to ASCII letter case.
  CTextCatalogSection* FindSection(std::string_view name);
  const std::vector<std::unique_ptr<CTextCatalogSection>>& Sections() const { return sections_; }

  // Replaces texts from a catalog file's bytes (see LoadTextCatalog).
  // Overrides whose printf conversions differ from the built-in text are
  // refused and named through `sink` (may be null).
  void Apply(std::string_view fileBytes, UiSink* sink);
  // The whole catalog in the file's form.
  std::string Serialize() const;

  // Empties the catalog (program exit).
  void Clear() { sections_.clear(); }
  // Back to the built-in texts of the registration list (tests).
  void Reset();

private:
  std::vector<std::unique_ptr<CTextCatalogSection>> sections_;
};

// Fills the catalog with every section and built-in text, in the fixed order.
void RegisterBuiltInTexts(TextCatalog& catalog);

// Reads "tessel.str" at path and replaces the texts it names. A missing file
// changes nothing and says nothing; a read error beeps and reports the file
// through `sink`, keeping what was replaced so far. With writeBack the whole
// catalog is then written to path (atomically); a write failure is reported
// the same way.
void LoadTextCatalog(const std::filesystem::path& path, bool writeBack, UiSink* sink = nullptr);

// The current text of an entry, or null when the section or the id is unknown.
const char* CatalogText(std::string_view section, int id);

// True when two printf formats take the same arguments: the same
// conversions, with the same length modifiers and '*' fields, in the same
// order. "%%" takes none.
bool SameConversions(std::string_view a, std::string_view b);

}  // namespace tessel
