// Copies a placed page's content streams into a sheet's content stream byte
// for byte, renaming the name operands of resource-using operators through
// the sheet writer's rename map, dropping the property operand of DP and
// BDC, and passing inline images through untouched.
//
// A plate drawn in its ink (SetInk, see PlateInk.h) has its colour
// operators rewritten: each colour it sets (g, rg, k, cs and sc with their
// stroking forms) becomes the ink's tint, and every graphics state it sets
// is followed by the sheet's overprint state.
//
// The copy streams through a 4096-byte ring: the output never lags the
// tokenizer by more than 4031 bytes, so memory stays constant whatever the
// size of the content. Positions are 64-bit stream offsets compared whole;
// a name whose bytes have already left the ring is left as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pdfio/Object.h"
#include "pdfio/Stream.h"
#include "tessel/output/PlateInk.h"

namespace tessel::output {

// Resource categories, in the order the rename map uses.
enum ResourceCategory : int {
  kColorSpace = 0,
  kExtGState = 1,
  kFont = 2,
  kPattern = 3,
  kShading = 4,
  kXObject = 5,
  kCategoryCount = 6,
};

// Category names as resource keys ("ColorSpace", ...).
const char* CategoryKey(int category);
// The same keys as the library's predefined names, for lookups that
// intern nothing.
PDFIO::Name* CategoryName(int category);

// One dictionary per category mapping an old resource name of a placed page
// to the name under which the sheet holds that resource.
struct RenameMap {
  PDFIO::Object category[kCategoryCount];
};

class CContentTranslator {
public:
  // Supplies the decoded input streams in order; null ends the input.
  using StreamSource = std::function<std::unique_ptr<PDFIO::Stream>()>;

  // Over a page's /Contents: one stream or an array of streams. An element
  // that is not a stream ends the input.
  CContentTranslator(PDFIO::Object contents, const RenameMap* map, PDFIO::Stream* out);
  CContentTranslator(StreamSource source, const RenameMap* map, PDFIO::Stream* out);

  // Draws the content in a plate's ink (null: in its own colours). The
  // caller keeps `ink` alive while the translator runs.
  void SetInk(const ContentInk* ink) { ink_ = ink; }

  void Run();

  // The new name of `name` in `category`, or null.
  PDFIO::Name* RenameOperand(const char* name, int category) const;

  // Token kinds.
  enum Token : int {
    kEnd = 0,
    kInteger = 2,
    kReal = 3,
    kKeyword = 5,
    kName = 6,
    kArrayEnd = 7,
    kString = 8,
    kDictEnd = 9,
    kOpen = 10,
    kSyntaxError = -1,
    kTooLong = -2,
  };

private:
  static constexpr int kRingSize = 4096;
  static constexpr int kRingMask = kRingSize - 1;
  // At most this many read bytes wait in the ring for the output.
  static constexpr int kMaxLag = 4031;

  int GetByte();
  void PutBack(int byte);
  int Peek(std::int64_t distance);
  void CopyTo(std::int64_t position);
  void Emit(std::int64_t count);
  bool OpenNext();

  int NextToken();
  int ReadLiteralString();
  int ReadNumber(int first);
  int ReadName();
  int ReadHexString();
  int ReadKeyword();
  // After a token's last byte: consumes white space, puts a delimiter back.
  // False for a byte that may not follow (-1 token).
  void EndToken(int byte);

  void HandleKeyword();
  // The colour operators of a plate drawn in its ink; true when the
  // operator was rewritten (or needs nothing more).
  bool HandleInkKeyword();
  // Writes the operator that selects the ink for filling or stroking at
  // `amount`, in place of the source from `from` to the keyword's end.
  void WriteInk(std::int64_t from, bool stroke, double amount);
  bool FindImageEnd();
  void WriteName(const PDFIO::Name* name);

  std::uint8_t ring_[kRingSize];
  const RenameMap* map_;
  std::int64_t fill_ = 0;
  std::int64_t read_ = 0;
  std::int64_t output_ = 0;
  int imageState_ = 0;
  std::int64_t biPosition_ = -1;
  std::int64_t idPosition_ = -1;
  char pendingName_[128] = {};
  char keyword_[8] = {};
  std::int64_t nameStart_ = -1, nameEnd_ = -1;
  std::int64_t keywordStart_ = -1, keywordEnd_ = -1;
  std::int64_t imageEnd_ = -1, afterImageEnd_ = -1;
  int lastToken_ = kEnd;     // the token before the current one
  int currentToken_ = kEnd;  // the token just read
  // Numbers read right before the current token: the last four, with
  // where each began and its value.
  struct Operand {
    std::int64_t start = 0;
    double value = 0;
  };
  Operand operands_[4];
  int operandCount_ = 0;
  char numberText_[32] = {};
  int numberLength_ = 0;  // -1: too long to read as a value
  std::int64_t numberStart_ = -1;
  // Plate ink: the colour spaces the source content has selected for
  // filling and stroking, saved and restored with q and Q.
  const ContentInk* ink_ = nullptr;
  InkSpace fillSpace_, strokeSpace_;
  std::vector<std::pair<InkSpace, InkSpace>> savedSpaces_;
  std::int64_t unsavedDepth_ = 0;  // q beyond what savedSpaces_ keeps
  StreamSource source_;
  std::unique_ptr<PDFIO::Stream> input_;
  bool inputDone_ = false;
  PDFIO::Stream* out_;
};

// Translates a page's /Contents into `out` with `map` (and in a plate's
// `ink`, when given).
void TranslatePageContents(PDFIO::Stream* out, PDFIO::Object contents, const RenameMap* map,
                           const ContentInk* ink = nullptr);

}  // namespace tessel::output
