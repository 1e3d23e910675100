// The halftone screens a work-file page uses: the /HT and /HT2 entries of
// the graphics states in its resources, also inside its form XObjects.
// The work-file loader builds a file's screen list from them; the sheet
// output rebuilds them with the frequencies and angles of the layout.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pdfio/Object.h"

namespace tessel {

// One screen of one colorant.
struct CScreenEntry {
  // "Default" for a type 1 halftone, the key under which a type 5 halftone
  // holds it, empty for the layout's own screen. PDF names are at most 127
  // bytes, so this always fits the 127-byte field of the screen records.
  std::string colorant;
  // The spot function's name; "Round" when /SpotFunction is not a name.
  std::string spotFunction;
  double frequency = 0;
  double angle = 0;
  int accurate = 0;

  // Fills the entry from a type 1 halftone dictionary; false (entry
  // untouched) for anything else.
  bool ReadHalftone(const PDFIO::Object& halftone, const char* colorantName);
};

// Where a block was read from: the /HT or /HT2 entry (`key`) of one graphics
// state dictionary (`state`, whose payload identifies it). Identifying the
// entry by dictionary and key stays right however the dictionary's slots
// move. Null state: a block the page element adds for the layout's screen.
struct ScreenOrigin {
  PDFIO::Object state;
  PDFIO::Name* key = nullptr;

  bool IsSet() const { return !state.IsNull(); }
  // True when this is the entry `key` of the dictionary `dictionary`.
  bool Is(const PDFIO::Object& dictionary, const PDFIO::Name* entryKey) const;
};

// The screens found at one place; lists are built by putting blocks in front.
struct CScreenBlock {
  CScreenBlock* next = nullptr;
  ScreenOrigin origin;
  int count = 0;
  std::vector<CScreenEntry> entries;  // count of them
};

// A block of n empty entries (count n, no next, no origin).
CScreenBlock* NewScreenBlock(int n);
// Frees a whole list; null is allowed.
void FreeScreenBlocks(CScreenBlock* list);

struct ScreenBlockDeleter {
  void operator()(CScreenBlock* list) const { FreeScreenBlocks(list); }
};
// A list that frees itself.
using ScreenBlockList = std::unique_ptr<CScreenBlock, ScreenBlockDeleter>;

// One block for a type 1 halftone (colorant "Default") or a type 5 one (an
// entry per component that is a type 1 halftone); null for anything else.
CScreenBlock* ReadHalftoneType5(const PDFIO::Object& halftone);

// The screens of a page or form given by reference (anything else raises
// PDFIO_ERR_TYPE): its own /Resources (not inherited), forms first, each
// found list put in front. A form that is already being collected (a cycle
// of forms) is passed over; more than kMaxFormVisits forms in one call, or
// forms nested deeper than kMaxFormDepth, raise PDFIO_ERR_LIMIT, so a
// hostile file cannot make the walk run away.
CScreenBlock* CollectPageScreens(const PDFIO::Object& pageOrForm);

inline constexpr int kMaxFormDepth = 64;
inline constexpr int kMaxFormVisits = 10000;

}  // namespace tessel
