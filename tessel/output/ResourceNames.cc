/*
 * Indexes the names of a sheet's resource categories, so clashes and free names are found by hash
 * lookup. Every public call goes through Sync first. Sync starts over when the category's
 * dictionary is another one, and otherwise indexes only the slots filled since the last call. Add
 * writes into the next empty slot itself and keeps the index current, while the Free functions
 * keep per-prefix counters.
 */
#include "tessel/output/ResourceNames.h"

#include "tessel/output/ResourceMerge.h"

using namespace PDFIO;

namespace tessel::output {
namespace {

Object CategoryDict(const Object& resources, Name* category) {
  Object dict;
  if (resources.Type() == PDFOBJ_DICT) resources.Lookup(dict, category);
  // A resources value that is no dictionary, a missing key and a non-dictionary entry all give a
  // null object, which Sync takes as no dictionary.
  if (Object::Resolve(dict) != PDFOBJ_DICT) return Object();
  return dict;
}

}  // namespace

ResourceNames::Category& ResourceNames::Sync(const Object& resources, Name* category) {
  Category& entry = categories_[category];
  const Object dict = CategoryDict(resources, category);
  const DictData* now = dict.Type() == PDFOBJ_DICT ? dict.DictValue() : nullptr;
  const DictData* was = entry.dict.Type() == PDFOBJ_DICT ? entry.dict.DictValue() : nullptr;
  // Dictionaries are compared by their data pointer, so a different dictionary under the key drops
  // the names and counters.
  if (now != was) {
    entry = Category();
    entry.dict = dict;
  }
  if (!now) return entry;
  const std::vector<DictSlot>& slots = now->slots;
  // Scanning stops at the first empty slot, since slots fill from the front.
  for (; entry.seen < slots.size() && slots[entry.seen].key; ++entry.seen) entry.names.insert(slots[entry.seen].key);
  return entry;
}

bool ResourceNames::Holds(const Object& resources, Name* category, const Name* key) {
  return Sync(resources, category).names.count(key) != 0;
}

void ResourceNames::Add(const Object& resources, Name* category, Name* key, const Object& value,
                         std::size_t capacity) {
  Category* entry = &Sync(resources, category);
  // With no dictionary, one is made and set into `resources` through a copy of the object; syncing
  // again indexes it.
  if (entry->dict.Type() != PDFOBJ_DICT) {
    Object made = Object::NewDict(capacity);
    Object owner = resources;
    owner.SetKey(category, made);
    entry = &Sync(resources, category);
  }
  // The first empty slot, where SetKey would put a new key.
  std::vector<DictSlot>& slots = entry->dict.DictValue()->slots;
  // A full slot vector gets eight more empty slots.
  if (entry->seen == slots.size()) slots.resize(slots.size() + 8);
  // The slot holds its own reference to the name.
  key->AddRef();
  slots[entry->seen].key = key;
  slots[entry->seen].value = value;
  ++entry->seen;
  entry->names.insert(key);
}

Name* ResourceNames::FreeNumbered(const Object& resources, Name* category, const std::string& prefix) {
  Category& entry = Sync(resources, category);
  int& n = entry.nextNumber[prefix];
  if (n < 1) n = 1;
  for (;; ++n) {
    Name* name = InternName(prefix + std::to_string(n));
    // The counter stays at the number returned: with Fm1 and Fm2 held it returns Fm3 and keeps 3,
    // and the next call moves past it once Fm3 is added.
    if (!entry.names.count(name)) return name;
  }
}

Name* ResourceNames::FreeSuffixed(const Object& resources, Name* category, const Name* key) {
  Category& entry = Sync(resources, category);
  const std::string base(key->View());
  // The suffix count starts at 0, the letter "a".
  int& j = entry.nextSuffix[base];
  for (;; ++j) {
    std::string text = base;
    MakeResourceSuffix(text, j);
    Name* name = InternName(text);
    if (!entry.names.count(name)) return name;
  }
}

}  // namespace tessel::output
