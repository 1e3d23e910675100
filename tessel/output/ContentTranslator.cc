/*
 * Copies PDF page content streams to an output stream byte for byte. Along the way it renames
 * resource-name operands through a RenameMap, turns DP/BDC with a property name into MP/BMC, and,
 * when an ink is set, rewrites colour operators into one ink space. Run pulls tokens from
 * NextToken, which reads through GetByte into a ring buffer addressed by absolute positions. fill_
 * counts bytes read in, read_ is the parse position and output_ counts bytes written out. Every
 * rewrite follows one pattern: CopyTo the start of the span, write new text, then move output_
 * past the old text so it is never copied.
 */
#include "tessel/output/ContentTranslator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>

#include "common/Numbers.h"

namespace tessel::output {
namespace {

// PDF white-space bytes: NUL, tab, LF, FF, CR and space.
bool IsWhite(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

bool IsDelimiter(int c) {
  return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}';
}

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Operators are compared by their first three bytes with the terminating
// NUL: "Do" matches only Do, "SCN" also longer keywords starting SCN.
bool Is(const char* keyword, const char* op) { return std::strncmp(keyword, op, 3) == 0; }

// The resource category whose name operand an operator takes, or -1. For example, in "/P1 scn" the
// name is looked up under Pattern.
int OperatorCategory(const char* keyword) {
  if (Is(keyword, "CS") || Is(keyword, "cs")) return kColorSpace;
  if (Is(keyword, "gs")) return kExtGState;
  if (Is(keyword, "Tf")) return kFont;
  if (Is(keyword, "SC") || Is(keyword, "SCN") || Is(keyword, "sc") || Is(keyword, "scn")) return kPattern;
  if (Is(keyword, "sh")) return kShading;
  if (Is(keyword, "Do")) return kXObject;
  return -1;
}

// An element of /Contents that is a stream, opened decoded; null otherwise.
std::unique_ptr<PDFIO::Stream> OpenElement(PDFIO::Object element) {
  if (PDFIO::Object::Resolve(element) != PDFOBJ_DICT || !element.DictValue()->stream) return nullptr;
  return std::unique_ptr<PDFIO::Stream>(PDFIO::Object::OpenStream(element, 1));
}

}  // namespace

// Keys in the order of the category constants. Any category outside 0..kCategoryCount-1 gives
// nullptr.
const char* CategoryKey(int category) {
  static const char* const kKeys[kCategoryCount] = {"ColorSpace", "ExtGState", "Font",
                                                    "Pattern",    "Shading",   "XObject"};
  return category >= 0 && category < kCategoryCount ? kKeys[category] : nullptr;
}

PDFIO::Name* CategoryName(int category) {
  namespace NameId = PDFIO::NameId;
  static const int kIds[kCategoryCount] = {NameId::kColorSpace, NameId::kExtGState, NameId::kFont,
                                           NameId::kPattern,    NameId::kShading,   NameId::kXObject};
  return category >= 0 && category < kCategoryCount ? PDFIO::Atom(kIds[category]) : nullptr;
}

// Delegating with an empty source keeps the other constructor from opening anything before source_
// is set here.
CContentTranslator::CContentTranslator(PDFIO::Object contents, const RenameMap* map, PDFIO::Stream* out)
    : CContentTranslator(StreamSource(), map, out) {
  PDFIO::Object::Resolve(contents);
  if (contents.Type() == PDFOBJ_ARRAY) {
    // The lambda is not mutable, so its position lives behind a shared_ptr that every copy of the
    // std::function shares.
    auto next = std::make_shared<int>(0);
    source_ = [contents, next]() -> std::unique_ptr<PDFIO::Stream> {
      if (*next >= contents.GetCount()) return nullptr;
      PDFIO::Object element;
      const_cast<PDFIO::Object&>(contents).GetAt(element, (*next)++);
      return OpenElement(element);
    };
  } else {
    auto done = std::make_shared<bool>(false);
    // A single stream, or any other object, is offered once; OpenElement yields null for anything
    // that is not a stream.
    source_ = [contents, done]() -> std::unique_ptr<PDFIO::Stream> {
      if (*done) return nullptr;
      *done = true;
      return OpenElement(contents);
    };
  }
  // The first stream is opened now, so Run can read at once.
  OpenNext();
}

CContentTranslator::CContentTranslator(StreamSource source, const RenameMap* map, PDFIO::Stream* out)
    : map_(map), source_(std::move(source)), out_(out) {
  std::memset(ring_, '?', sizeof ring_);
  if (source_) OpenNext();
}

// The previous stream is released first. Once inputDone_ is set, the source is never called again.
bool CContentTranslator::OpenNext() {
  input_.reset();
  if (!inputDone_ && source_) input_ = source_();
  if (!input_) inputDone_ = true;
  return input_ != nullptr;
}

// Writes in runs that stop at the ring's end. For example, with output_ 10 bytes before the end
// and count 30, it writes 10 bytes, then 20 from the ring's start.
void CContentTranslator::Emit(std::int64_t count) {
  while (count > 0) {
    const int at = static_cast<int>(output_ & kRingMask);
    const std::int64_t run = std::min<std::int64_t>(count, kRingSize - at);
    out_->Write(ring_ + at, run);
    output_ += run;
    count -= run;
  }
}

// Clamped to what has been read. Positions already written are ignored, so output never goes
// backwards.
void CContentTranslator::CopyTo(std::int64_t position) {
  if (position > fill_) position = fill_;
  if (position > output_) Emit(position - output_);
}

int CContentTranslator::GetByte() {
  if (read_ == fill_) {
    // Before a new byte is stored at fill_, the oldest bytes go out until at most kMaxLag remain
    // unwritten. This keeps the ring from overwriting bytes that were never emitted.
    if (fill_ - output_ > kMaxLag) Emit(fill_ - output_ - kMaxLag);
    int c = input_ ? input_->GetC() : -1;
    if (c < 0 && input_) {
      // One blank stands between two streams; after the last there is none.
      c = OpenNext() ? ' ' : -1;
    }
    if (c < 0) return -1;
    ring_[fill_ & kRingMask] = static_cast<std::uint8_t>(c);
    ++fill_;
  }
  return ring_[read_++ & kRingMask];
}

// End of input is never put back. A byte already written out cannot be re-read.
void CContentTranslator::PutBack(int byte) {
  if (byte != -1 && read_ > output_) --read_;
}

// Looks ahead without moving read_, reading more input into the ring if needed. It gives -1 for an
// emitted position or past the end of input.
int CContentTranslator::Peek(std::int64_t distance) {
  const std::int64_t position = read_ + distance;
  if (position < output_) return -1;
  if (position < fill_) return ring_[position & kRingMask];
  const std::int64_t saved = read_;
  read_ = fill_;
  int c = -1;
  while (fill_ <= position) {
    c = GetByte();
    if (c < 0) break;
  }
  read_ = saved;
  return c;
}

// Consumes one white-space terminator, with CR LF counted as one. A delimiter is put back so the
// next token starts with it.
void CContentTranslator::EndToken(int byte) {
  if (byte == 13) {
    int next = GetByte();
    if (next != 10) PutBack(next);
  } else if (!IsWhite(byte)) {
    PutBack(byte);
  }
}

// Counts balanced parentheses. A backslash escape consumes the next byte, so \( and \) leave the
// depth alone, and an octal escape takes up to three digits.
int CContentTranslator::ReadLiteralString() {
  int depth = 1;
  for (;;) {
    int c = GetByte();
    if (c < 0) return kSyntaxError;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return kString;
    } else if (c == '\\') {
      c = GetByte();
      if (c < 0) return kSyntaxError;
      if (c >= '0' && c <= '7') {
        for (int i = 0; i < 2; ++i) {
          c = GetByte();
          if (c < '0' || c > '7') {
            PutBack(c);
            break;
          }
        }
      }
    }
  }
}

// The first byte was already read, hence read_ - 1. For example, "-.5 " keeps "-.5" and gives
// kReal, while "1.2.3" or "12a" gives a syntax error. A length of -1 marks text too long for
// numberText_; Run then records NaN.
int CContentTranslator::ReadNumber(int c) {
  bool point = false;
  numberStart_ = read_ - 1;
  numberLength_ = 0;
  auto keep = [this](int byte) {
    if (numberLength_ < 0) return;
    if (numberLength_ == static_cast<int>(sizeof numberText_) - 1) {
      numberLength_ = -1;
      return;
    }
    numberText_[numberLength_++] = static_cast<char>(byte);
  };
  if (c == '+' || c == '-') {
    keep(c);
    c = GetByte();
  }
  for (;; c = GetByte()) {
    if (c >= '0' && c <= '9') {
      keep(c);
      continue;
    }
    if (c == '.') {
      if (point) return kSyntaxError;
      point = true;
      keep(c);
      continue;
    }
    if (c < 0 || IsWhite(c) || IsDelimiter(c)) {
      EndToken(c);
      return point ? kReal : kInteger;
    }
    return kSyntaxError;
  }
}

// read_ is just past the slash, so nameStart_ - 1 is the slash itself.
int CContentTranslator::ReadName() {
  const std::int64_t start = read_;
  char text[128];
  int length = 0;
  for (;;) {
    int c = GetByte();
    if (c < 0 || IsWhite(c) || IsDelimiter(c)) {
      // nameEnd_ is just past the last name byte. At end of input GetByte did not advance read_.
      nameEnd_ = c < 0 ? read_ : read_ - 1;
      EndToken(c);
      break;
    }
    // Hex escapes are decoded, so "/A#42" is looked up as "AB". A '#' without a hex digit after it
    // stays literal.
    if (c == '#') {
      const int hi = GetByte();
      if (HexValue(hi) < 0) {
        PutBack(hi);
      } else {
        const int lo = GetByte();
        // A lone hex digit counts as the high half; the byte after it goes.
        c = HexValue(hi) * 16 + (HexValue(lo) < 0 ? 0 : HexValue(lo));
      }
    }
    if (length == 127) {
      // An over-long name is still the operand before the next operator:
      // the name before it must not be renamed in its place.
      pendingName_[0] = 0;
      return kTooLong;
    }
    text[length++] = static_cast<char>(c);
  }
  text[length] = 0;
  nameStart_ = start;
  std::memcpy(pendingName_, text, static_cast<std::size_t>(length) + 1);
  return kName;
}

int CContentTranslator::ReadHexString() {
  for (;;) {
    int c = GetByte();
    if (c == '>') return kString;
    if (c < 0 || (HexValue(c) < 0 && !IsWhite(c))) return kSyntaxError;
  }
}

// NextToken already consumed the first byte, so it is taken back from the ring. keyword_ holds at
// most seven bytes.
int CContentTranslator::ReadKeyword() {
  keywordStart_ = read_ - 1;
  int length = 1;
  keyword_[0] = static_cast<char>(ring_[(read_ - 1) & kRingMask]);
  for (;;) {
    int c = GetByte();
    if (c < 0 || IsWhite(c) || IsDelimiter(c)) {
      keywordEnd_ = c < 0 ? read_ : read_ - 1;
      EndToken(c);
      break;
    }
    if (length == 7) return kTooLong;
    keyword_[length++] = static_cast<char>(c);
  }
  keyword_[length] = 0;
  return kKeyword;
}

// A comment runs to the next CR or LF. Both "<<" and "[" give kOpen.
int CContentTranslator::NextToken() {
  int c;
  for (;;) {
    c = GetByte();
    if (c == '%') {
      do c = GetByte();
      while (c >= 0 && c != 10 && c != 13);
      continue;
    }
    if (c < 0 || !IsWhite(c)) break;
  }
  if (c < 0) return kEnd;
  switch (c) {
    case '(':
      return ReadLiteralString();
    case '/':
      return ReadName();
    case '<':
      c = GetByte();
      if (c == '<') return kOpen;
      PutBack(c);
      return ReadHexString();
    case '>':
      c = GetByte();
      if (c == '>') return kDictEnd;
      PutBack(c);
      return kSyntaxError;
    case '[':
      return kOpen;
    case ']':
      return kArrayEnd;
    case ')':
    case '{':
    case '}':
      return kSyntaxError;
    default:
      break;
  }
  // Anything else, including true, false and null, is read as a keyword.
  if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) return ReadNumber(c);
  return ReadKeyword();
}

// A linear scan of the category's dictionary. A key whose value is not a name yields nullptr, so
// the operand is left unchanged.
PDFIO::Name* CContentTranslator::RenameOperand(const char* name, int category) const {
  if (!map_ || category < 0 || category >= kCategoryCount) return nullptr;
  const PDFIO::Object& dict = map_->category[category];
  if (dict.Type() != PDFOBJ_DICT) return nullptr;
  for (const PDFIO::DictSlot& slot : dict.DictValue()->slots)
    if (slot.key && slot.key->View() == name) return slot.value.Type() == PDFOBJ_NAME ? slot.value.AtomValue() : nullptr;
  return nullptr;
}

// The slash is not written here; the caller has already copied the original one. Bytes outside
// 33..126, '#' and delimiters become #XX, so a space becomes "#20".
void CContentTranslator::WriteName(const PDFIO::Name* name) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : name->View()) {
    if (c < 33 || c > 126 || c == '#' || IsDelimiter(c)) {
      out_->PutC('#');
      out_->PutC(kHex[c >> 4]);
      out_->PutC(kHex[c & 15]);
    } else {
      out_->PutC(c);
    }
  }
}

void CContentTranslator::HandleKeyword() {
  const bool letter = (keyword_[0] >= 'A' && keyword_[0] <= 'Z') || (keyword_[0] >= 'a' && keyword_[0] <= 'z');
  // Inside an inline image, between BI and ID, the dictionary's keys and values are never renamed.
  // Operators that do not start with a letter are not renamed either.
  if (imageState_ == 0 && letter) {
    if (ink_ && HandleInkKeyword()) {
      pendingName_[0] = 0;
      return;
    }
    // A name already copied out of the ring stays as it is.
    const bool pending = pendingName_[0] != 0 && nameStart_ - 1 >= output_;
    if (pending && (Is(keyword_, "DP") || Is(keyword_, "BDC"))) {
      // Only a property name right before the operator is dropped; an
      // inline property dictionary is copied with its operator unchanged.
      if (lastToken_ == kName) {
        // For example, "/Tag /Prop BDC" becomes "/Tag BMC". Resetting read_ to keywordEnd_ makes
        // the keyword's terminator be read and copied again.
        CopyTo(nameStart_ - 1);
        out_->WriteString(Is(keyword_, "DP") ? "MP" : "BMC");
        read_ = output_ = keywordEnd_;
      } else {
        CopyTo(keywordStart_);
      }
      pendingName_[0] = 0;
      return;
    }
    // The name need not sit right before the operator: in "/F1 12 Tf", F1 is looked up under Font.
    // pendingName_ is cleared after every operator, so a name is only ever tried with the next
    // one.
    if (pending) {
      // This copies through the slash. Moving output_ to nameEnd_ then drops the old name text.
      CopyTo(nameStart_);
      if (PDFIO::Name* renamed = RenameOperand(pendingName_, OperatorCategory(keyword_))) {
        output_ = nameEnd_;
        WriteName(renamed);
      }
    }
    CopyTo(keywordStart_);
    pendingName_[0] = 0;
    if (ink_ && Is(keyword_, "gs")) {
      // The page's own states may turn overprint off: a plate overprints
      // the plates below it whatever its job said.
      CopyTo(keywordEnd_);
      out_->WriteString((" /" + ink_->overprint + " gs").c_str());
      output_ = keywordEnd_;
    }
  }
  // Once ID follows BI, everything before BI is written out, and the image is skipped by
  // FindImageEnd rather than tokenised.
  if (Is(keyword_, "BI")) {
    imageState_ = 1;
    biPosition_ = keywordStart_;
  } else if (Is(keyword_, "ID") && imageState_ == 1) {
    imageState_ = 2;
    idPosition_ = read_;
    CopyTo(biPosition_);
    if (FindImageEnd()) {
      CopyTo(read_);
      imageState_ = 0;
      pendingName_[0] = 0;
    }
  }
}

namespace {

const InkSpace kGrayInk{InkModel::kGray, 1, 1};
const InkSpace kRgbInk{InkModel::kRgb, 3, 1};
const InkSpace kCmykInk{InkModel::kCmyk, 4, 1};
// With no components, any sc after such a space fails the n < 1 test and is copied unchanged.
const InkSpace kOwnColours{InkModel::kOwn, 0, 0};

// Deeper q nesting than this is only counted, not remembered.
constexpr std::size_t kMaxSavedSpaces = 256;

}  // namespace

// Returning true means the operator and its operands have already been rewritten. q and Q only
// track the fill and stroke spaces, and then are copied like any other operator.
bool CContentTranslator::HandleInkKeyword() {
  if (Is(keyword_, "q")) {
    // Past 256 levels a q is only counted, so its matching Q pops nothing.
    if (savedSpaces_.size() < kMaxSavedSpaces)
      savedSpaces_.emplace_back(fillSpace_, strokeSpace_);
    else
      ++unsavedDepth_;
    return false;
  }
  if (Is(keyword_, "Q")) {
    if (unsavedDepth_ > 0) {
      --unsavedDepth_;
    } else if (!savedSpaces_.empty()) {
      std::tie(fillSpace_, strokeSpace_) = savedSpaces_.back();
      savedSpaces_.pop_back();
    }
    return false;
  }
  struct Setter {
    const char* op;
    const InkSpace* space;
  };
  static const Setter kSetters[] = {{"g", &kGrayInk}, {"rg", &kRgbInk}, {"k", &kCmykInk},
                                    {"G", &kGrayInk}, {"RG", &kRgbInk}, {"K", &kCmykInk}};
  // Upper-case setters (G, RG, K, CS, SC, SCN) change the stroke colour.
  const bool stroke = keyword_[0] >= 'A' && keyword_[0] <= 'Z';
  InkSpace& current = stroke ? strokeSpace_ : fillSpace_;
  const InkSpace* chosen = nullptr;
  for (const Setter& setter : kSetters)
    if (Is(keyword_, setter.op)) chosen = setter.space;
  if (chosen) {
    current = *chosen;
  } else if (Is(keyword_, "cs") || Is(keyword_, "CS")) {
    // The space is first marked as own colours. If the name is missing, already written or unknown
    // to the ink, the cs is copied and later sc operators are left alone.
    const bool named = lastToken_ == kName && pendingName_[0] != 0 && nameStart_ - 1 >= output_;
    current = kOwnColours;
    if (!named) return false;
    current = ink_->SpaceNamed(pendingName_);
    if (current.model == InkModel::kOwn) return false;
    // A new colour space starts at its initial colour.
    WriteInk(nameStart_ - 1, stroke, current.initial);
    return true;
  } else if (!(Is(keyword_, "sc") || Is(keyword_, "scn") || Is(keyword_, "SC") || Is(keyword_, "SCN"))) {
    return false;
  }
  // g, rg, k or sc: the colour is the numbers right before the operator.
  const int n = current.components;
  if (current.model == InkModel::kOwn || n < 1 || n > 4 || operandCount_ < n) return false;
  const Operand* first = operands_ + (operandCount_ - n);
  // The first number was already written out, so it can no longer be replaced.
  if (first->start < output_) return false;
  double values[4];
  for (int i = 0; i < n; ++i) {
    if (std::isnan(first[i].value)) return false;
    values[i] = first[i].value;
  }
  WriteInk(first->start, stroke, InkAmount(current, values));
  return true;
}

// The text from `from` through the operator becomes "/<space> cs <amount> sc", or CS/SC for
// stroke.
void CContentTranslator::WriteInk(std::int64_t from, bool stroke, double amount) {
  CopyTo(from);
  const std::string space = "/" + ink_->space;
  out_->WriteString((space + (stroke ? " CS " : " cs ")).c_str());
  out_->WriteReal(amount);
  out_->WriteString(stroke ? " SC" : " sc");
  output_ = keywordEnd_;
}

// Looks for "EI" followed by a blank, CR, LF or end of input. Image data can contain such bytes,
// so up to six following tokens must parse before the match is accepted; otherwise the scan goes
// on.
bool CContentTranslator::FindImageEnd() {
  int previous = -1;
  for (;;) {
    int c = GetByte();
    if (c < 0) return false;
    if (c == 'I' && previous == 'E') {
      const int next = Peek(0);
      if (next == ' ' || next == 13 || next == 10 || next < 0) {
        imageEnd_ = read_ - 2;
        std::int64_t remembered = -1;
        bool error = false;
        for (int i = 0; i < 6; ++i) {
          const int token = NextToken();
          // A negative token counts as a failed parse, which means the match was inside the image
          // data.
          if (token < 0) {
            error = true;
            break;
          }
          if (remembered < 0 && token == kName) remembered = nameStart_ - 1;
          if (remembered < 0 && token == kKeyword && Is(keyword_, "BI")) remembered = keywordStart_;
          if (token == kEnd) break;
        }
        if (!error) {
          afterImageEnd_ = read_;
          // Parsing resumes at the first name or BI among those tokens, so a name can still be a
          // pending operand and a BI still starts an image. Bytes already written are never
          // re-read.
          if (remembered >= output_) read_ = remembered;
          return true;
        }
        previous = -1;
        continue;
      }
    }
    previous = c;
  }
}

void CContentTranslator::Run() {
  for (;;) {
    const int token = NextToken();
    if (token == kEnd) break;
    // lastToken_ lets DP, BDC and cs tell whether a name came directly before them.
    lastToken_ = currentToken_;
    currentToken_ = token;
    // Numbers are kept only for ink rewriting. continue skips the reset, so a run of numbers
    // builds up before its operator.
    if (ink_ && (token == kInteger || token == kReal)) {
      // The last four numbers in a row are kept: a colour has at most four.
      if (operandCount_ == 4) {
        std::copy(operands_ + 1, operands_ + 4, operands_);
        --operandCount_;
      }
      const auto value =
          numberLength_ > 0 ? common::ParseDouble(std::string_view(numberText_, numberLength_)) : std::nullopt;
      operands_[operandCount_++] = {numberStart_, value ? *value : std::nan("")};
      continue;
    }
    if (token == kKeyword) HandleKeyword();
    operandCount_ = 0;
  }
  // Whatever follows the last token, such as trailing blanks, is written out.
  CopyTo(fill_);
}

// ink may be null, in which case only renaming and the DP/BDC rewrite apply.
void TranslatePageContents(PDFIO::Stream* out, PDFIO::Object contents, const RenameMap* map,
                           const ContentInk* ink) {
  CContentTranslator translator(std::move(contents), map, out);
  translator.SetInk(ink);
  translator.Run();
}

}  // namespace tessel::output
