// The names a sheet page's resource dictionary holds, kept per category
// beside the dictionary. A sheet may carry a hundred thousand placed pages
// or ten thousand marks, each adding names: looking a name up in the
// dictionary itself, and trying candidate after candidate, made the page
// cost grow with the square of what is on it. Here a lookup is a hash
// probe, and each prefix remembers how far its candidates are taken, so a
// free name is found in constant time on average.
//
// Names are chosen exactly as a scan of the dictionary would choose them
// (the first free candidate), and entries go into the slot SetKey would
// use, so the page is written as before. A category's dictionary that is
// replaced behind the index's back (another object under the key) is
// indexed afresh; keys added through SetKey are picked up on the next
// call, since PDFIO dictionaries fill their slots from the front and never
// lose a key.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "pdfio/Object.h"

namespace tessel::output {

class ResourceNames {
public:
  // Forgets everything (a new page).
  void Reset() { categories_.clear(); }

  // True when the dictionary `category` of `resources` holds `key`.
  bool Holds(const PDFIO::Object& resources, PDFIO::Name* category, const PDFIO::Name* key);

  // Enters key -> value in `category` of `resources` (made with room for
  // `capacity` entries when missing). `key` must not be held already.
  void Add(const PDFIO::Object& resources, PDFIO::Name* category, PDFIO::Name* key, const PDFIO::Object& value,
           std::size_t capacity = 4);

  // The first of prefix1, prefix2, ... that `category` does not hold.
  PDFIO::Name* FreeNumbered(const PDFIO::Object& resources, PDFIO::Name* category, const std::string& prefix);
  // The first of key + "a", "b", ... "z", "aa", ... that `category` does
  // not hold.
  PDFIO::Name* FreeSuffixed(const PDFIO::Object& resources, PDFIO::Name* category, const PDFIO::Name* key);

private:
  struct Category {
    PDFIO::Object dict;     // the dictionary indexed; null when there is none
    std::size_t seen = 0;   // slots before this one are in `names`
    std::unordered_set<const PDFIO::Name*> names;
    // Per prefix: every candidate before this number is taken.
    std::unordered_map<std::string, int> nextNumber, nextSuffix;
  };
  Category& Sync(const PDFIO::Object& resources, PDFIO::Name* category);

  std::unordered_map<const PDFIO::Name*, Category> categories_;
};

}  // namespace tessel::output
