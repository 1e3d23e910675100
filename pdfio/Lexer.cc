// The tokenizer and the parsers of PDF syntax. Parsing is a loop over
// tokens that push onto the operand stack; keywords act on the stack.
#include <cstring>
#include <string_view>

#include "common/Numbers.h"
#include "pdfio/Document.h"
#include "pdfio/Limits.h"
#include "pdfio/Stack.h"

namespace PDFIO {
namespace {

// The text of the last name or keyword token; process-wide.
char g_tokenText[kMaxTokenChars + 1];

// Returns -1 for any byte that is not a hex digit, including the end-of-input value -1.
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDelimiter(int c) {
  switch (c) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

bool IsWhite(int c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// A keyword token that reads as a number: an optional sign, digits and at
// most one point; anything after the number part is ignored once a digit
// was seen ("12abc" is 12, "1e5" is 1). Returns false for a keyword.
bool ParseNumber(std::string_view text, Object& out) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool point = false;
  int digits = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      // A second point makes the token a keyword, so "1.2.3" is not a number.
      if (point) return false;
      point = true;
    } else {
      break;
    }
  }
  // With no digit, only sign and point alone are numbers: "-" gives 0 and "." gives 0.0, while
  // "-x" stays a keyword.
  if (digits == 0) {
    if (i < text.size()) return false;
    out = point ? Object::Real(0.0) : Object::Int(0);
    return true;
  }
  std::string_view number = text.substr(0, i);
  if (!number.empty() && number[0] == '+') number.remove_prefix(1);
  // Ten or more digits could overflow the int32 loop below, so they go through a double:
  // "3000000000" becomes a real, and "0000000012" becomes the integer 12.
  if (point || digits > 9) {
    std::string body(number);
    // Supplies the digit a bare point omits: "5." reads as "5.0", ".5" as "0.5" and "-.5" as
    // "-0.5".
    if (body.back() == '.') body.push_back('0');
    if (body[0] == '.' ) body.insert(body.begin(), '0');
    if (body.size() > 1 && body[0] == '-' && body[1] == '.') body.insert(body.begin() + 1, '0');
    double value = common::ParseDouble(body).value_or(0.0);
    if (point || value < -2147483648.0 || value > 2147483647.0)
      out = Object::Real(value);
    else
      out = Object::Int(static_cast<std::int32_t>(value));
    return true;
  }
  std::int32_t value = 0;
  bool negative = number[0] == '-';
  for (char c : number.substr(negative ? 1 : 0)) value = value * 10 + (c - '0');
  out = Object::Int(negative ? -value : value);
  return true;
}

}  // namespace

bool IsWhiteOrComment(int c) { return IsWhite(c) || c == '%'; }

// A comment runs to LF, CR or CR LF; the first byte that is neither white space nor comment is put
// back.
void Document::SkipWhitespace() {
  Stream* s = lexerStream;
  for (;;) {
    int c = s->GetC();
    if (c < 0) return;
    if (IsWhite(c)) continue;
    if (c != '%') {
      s->Unget(c);
      return;
    }
    for (;;) {
      c = s->GetC();
      if (c < 0 || c == '\n') break;
      if (c == '\r') {
        int next = s->GetC();
        if (next != '\n') s->Unget(next);
        break;
      }
    }
  }
}

// Collects bytes up to white space or a delimiter and decodes "#xx". The text then becomes a name,
// number or keyword in currentToken. The ending byte goes to tokenTerminator: white space is
// consumed (CR LF as one), while a delimiter is put back.
void Document::ReadToken(bool isName) {
  Stream* s = lexerStream;
  int n = 0;
  auto store = [&](int c) {
    // The check comes before the store, so at most 127 bytes are kept and the NUL still fits.
    if (n == kMaxTokenChars) {
      // Counted in the bytes the name stands for, "#xx" as one.
      if (isName) longNameMet = true;
      ThrowLimitError();
    }
    g_tokenText[n++] = static_cast<char>(c);
  };
  for (;;) {
    int c = s->GetC();
    if (c < 0 || c == 0 || c == '\t' || c == '\n' || c == '\f' || c == ' ') {
      tokenTerminator = c;
      break;
    }
    if (c == '\r') {
      int next = s->GetC();
      if (next != '\n') s->Unget(next);
      tokenTerminator = c;
      break;
    }
    if (IsDelimiter(c)) {
      s->Unget(c);
      tokenTerminator = c;
      break;
    }
    // "#41" stores 65, "#4x" stores 0x40 and puts 'x' back, and "#zz" stores '#' and puts 'z'
    // back.
    if (c == '#') {
      int high = s->GetC();
      int h = HexValue(high);
      if (h < 0) {
        store('#');
        s->Unget(high);
        continue;
      }
      int low = s->GetC();
      int l = HexValue(low);
      if (l < 0) {
        store(h * 16);
        s->Unget(low);
      } else {
        store(h * 16 + l);
      }
      continue;
    }
    store(c);
  }
  g_tokenText[n] = 0;
  std::string_view text(g_tokenText, n);
  if (isName) {
    // InternName copies the text, so the shared buffer may be reused by the next token.
    currentToken.SetName(InternName(text));
  } else if (!ParseNumber(text, currentToken)) {
    currentToken = Object::Keyword(InternName(text));
  }
}

void Document::AppendStringByte(int byte) {
  if (stringBuffer.count >= static_cast<std::size_t>(kMaxStringBytes)) ThrowLimitError();
  stringBuffer.Reserve(stringBuffer.count);
  stringBuffer.Bytes()[stringBuffer.count++] = static_cast<std::uint8_t>(byte);
}

void Document::PushStringBuffer() {
  // currentToken holds the string too, which lets ParseIndirectObject see a string was read and
  // decrypt it.
  currentToken = Object::NewString(stringBuffer.Bytes(), stringBuffer.count);
  PushObject(currentToken);
}

// Runs after "(" is consumed. Unescaped parentheses must balance, so "(a(b)c)" yields "a(b)c", and
// end of input before the close is a syntax error.
void Document::ReadLiteralString() {
  Stream* s = lexerStream;
  stringBuffer.count = 0;
  int nesting = 0;
  for (;;) {
    int c = s->GetC();
    switch (c) {
      case -1:
        ThrowSyntaxError();
      case '\r': {
        int next = s->GetC();
        if (next != '\n') s->Unget(next);
        AppendStringByte('\n');
        break;
      }
      case '(':
        ++nesting;
        AppendStringByte(c);
        break;
      case ')':
        if (--nesting < 0) return;
        AppendStringByte(c);
        break;
      case '\\': {
        c = s->GetC();
        switch (c) {
          case -1:
          // A backslash before an end of line adds nothing. At end of input, the next read hits
          // the -1 case.
          case '\n':
            break;
          case '\r': {
            int next = s->GetC();
            if (next != '\n') s->Unget(next);
            break;
          }
          case 'b': AppendStringByte(8); break;
          case 'f': AppendStringByte(12); break;
          case 'n': AppendStringByte(10); break;
          case 'r': AppendStringByte(13); break;
          case 't': AppendStringByte(9); break;
          default:
            // Up to three octal digits: "\101" gives 65, "\0053" gives 5 then '3', and "\777"
            // keeps the low byte 255.
            if (c >= '0' && c <= '7') {
              int value = c - '0';
              int digits = 1;
              for (;;) {
                c = s->GetC();
                if (digits < 3 && c >= '0' && c <= '7') {
                  value = value * 8 + (c - '0');
                  ++digits;
                  continue;
                }
                s->Unget(c);
                break;
              }
              AppendStringByte(value & 0xFF);
            } else {
              AppendStringByte(c);
            }
        }
        break;
      }
      default:
        AppendStringByte(c);
    }
  }
}

// An odd digit count pads with 0, so "<ABC>" gives 0xAB 0xC0. A non-hex byte or end of input is a
// syntax error.
void Document::ReadHexString() {
  Stream* s = lexerStream;
  stringBuffer.count = 0;
  int high = -1;
  for (;;) {
    int c = s->GetC();
    if (c == '>') break;
    if (c >= 0 && IsWhite(c)) continue;
    int v = HexValue(c);
    if (v < 0) ThrowSyntaxError();
    if (high < 0) {
      high = v;
    } else {
      AppendStringByte(high * 16 + v);
      high = -1;
    }
  }
  if (high >= 0) AppendStringByte(high * 16);
}

// Returns 0 only at end of input. "[" and "<<" push a mark, and "]" and ">>" build the value above
// it; both kinds count toward kMaxNesting. Keywords are pushed, and callers pop those they act on.
int Document::NextToken() {
  currentToken.Clear();
  SkipWhitespace();
  Stream* s = lexerStream;
  int c = s->GetC();
  switch (c) {
    case -1:
      return 0;
    case '(':
      ReadLiteralString();
      PushStringBuffer();
      return 1;
    case '/':
      ReadToken(true);
      PushObject(currentToken);
      return 1;
    case '<': {
      int next = s->GetC();
      if (next == '<') {
        if (++nesting > kMaxNesting) ThrowLimitError();
        PushMark();
        currentToken = StackEntry(1);
        return 1;
      }
      s->Unget(next);
      ReadHexString();
      PushStringBuffer();
      return 1;
    }
    case '>': {
      int next = s->GetC();
      if (next != '>') ThrowSyntaxError();
      MakeDict(2);
      if (nesting > 0) --nesting;
      // currentToken becomes the finished value unless the stack is down to the floor.
      if (StackCount() > StackFloor()) currentToken = StackEntry(1);
      return 1;
    }
    case ')':
    case '{':
    case '}':
      ThrowSyntaxError();
    case '[':
      if (++nesting > kMaxNesting) ThrowLimitError();
      PushMark();
      currentToken = StackEntry(1);
      return 1;
    case ']':
      MakeArray();
      if (nesting > 0) --nesting;
      if (StackCount() > StackFloor()) currentToken = StackEntry(1);
      return 1;
    default:
      s->Unget(c);
      ReadToken(false);
      PushObject(currentToken);
      return 1;
  }
}

// Depth 1 is the top. The resolved value is written back, so later reads of the entry see it.
PDFIO_OBJECT_TYPE Document::CheckStackType(int depth, PDFIO_OBJECT_TYPE type) {
  // Entries below the floor belong to a parse this one interrupted.
  if (StackCount() - StackFloor() < depth) ThrowStackUnderflow();
  // Resolved on a copy: loading an object parses onto the stack, which may
  // move while the entry is being resolved.
  Object value = StackEntry(depth);
  PDFIO_OBJECT_TYPE found = Object::Resolve(value);
  StackEntry(depth) = std::move(value);
  if (found != type) ThrowTypeError();
  return type;
}

// The two integers on top of the stack as an object number and generation.
void Document::CheckObjectHeader(std::int32_t& number, std::int32_t& generation) {
  CheckStackType(2, PDFOBJ_INT);
  CheckStackType(1, PDFOBJ_INT);
  number = StackEntry(2).IntValue();
  generation = StackEntry(1).IntValue();
  // A negative value or a generation above 65535 is a range error; a number above kMaxObjectNumber
  // is a limit error.
  if (number < 0 || generation < 0 || generation > kMaxGeneration) ThrowRangeError();
  if (number > kMaxObjectNumber) ThrowLimitError();
}

void Document::MakeReference() {
  std::int32_t number, generation;
  CheckObjectHeader(number, generation);
  Pop(2);
  PushObject(Object::Ref(number, generation, this));
}

// The value keywords: "R" makes a reference of the two integers below it
// (when `references`), "true", "false" and "null" push their value. False
// for any other keyword, which the caller handles.
bool Document::PushKeywordValue(int keyword, bool references) {
  switch (keyword) {
    case NameId::kR:
      if (!references) return false;
      MakeReference();
      return true;
    case NameId::k_true: PushBool(true); return true;
    case NameId::k_false: PushBool(false); return true;
    case NameId::k_null: PushNull(); return true;
    default: return false;
  }
}

// "obj" records the two integers below it, which stay on the stack, for a later "stream". Any
// other unhandled keyword needs a dictionary on top and ends the parse.
void Document::ParseDirectObject() {
  std::int32_t number = 0, generation = 0;
  nesting = 0;
  while (NextToken()) {
    if (currentToken.Type() != PDFOBJ_KEYWORD) continue;
    Name* word = currentToken.AtomValue();
    const int keyword = word->Index();
    Pop(1);
    if (PushKeywordValue(keyword, true)) continue;
    switch (keyword) {
      case NameId::k_obj: CheckObjectHeader(number, generation); break;
      case NameId::k_stream: BeginStreamData(number, generation); return;
      default:
        // An unknown word inside an array or dictionary is kept as a string instead of ending the
        // parse.
        if (lenientWords && nesting > 0) {
          PushObject(Object::NewString(word->View()));
          continue;
        }
        CheckStackType(1, PDFOBJ_DICT);
        return;
    }
  }
}

void Document::BeginStreamData(std::int32_t number, std::int32_t generation) {
  // The data belongs to this object's own dictionary: a reference before
  // "stream" would attach it to another object's dictionary.
  if (StackCount() > StackFloor() && StackEntry(1).Type() == PDFOBJ_REF) ThrowTypeError();
  CheckStackType(1, PDFOBJ_DICT);
  Stream* s = lexerStream;
  int t = tokenTerminator;
  // The data starts past the end of line after "stream". If the keyword ended at LF or CR, that
  // line end was already consumed (CR LF whole); otherwise the rest of the line is skipped.
  if (t != '\n' && t != '\r' && t != -1) {
    for (;;) {
      int c = s->GetC();
      if (c < 0 || c == '\n') break;
      if (c == '\r') {
        int next = s->GetC();
        if (next != '\n') s->Unget(next);
        break;
      }
    }
  }
  auto info = std::make_unique<StreamInfo>();
  info->source = s;
  // The data begins at this offset, and the dictionary stays on the stack holding it.
  info->offset = s->Tell();
  info->number = number;
  info->generation = generation;
  info->document = this;
  StackEntry(1).DictValue()->stream = std::move(info);
}

void Document::ParseIndirectObject(std::int32_t number, std::int32_t generation) {
  lexerStream = fileStream;
  const int base = StackCount();
  nesting = 0;
  const bool decrypt = DecryptsStrings();
  for (;;) {
    if (!NextToken()) ThrowSyntaxError();
    PDFIO_OBJECT_TYPE type = currentToken.Type();
    // Each string is decrypted as it is read, using this object's number and generation.
    if (type == PDFOBJ_STRING && decrypt) DecryptString(number, generation);
    if (type != PDFOBJ_KEYWORD) continue;
    Name* keyword = currentToken.AtomValue();
    Pop(1);
    if (PushKeywordValue(keyword->Index(), true)) continue;
    switch (keyword->Index()) {
      case NameId::k_endobj:
      case NameId::k_endstream:
        return;
      case NameId::k_obj:
        // The next object's header: "endobj" was missing. Keep the value.
        if (strictObjects) ThrowSyntaxError();
        // For "5 0 obj << >> 6 0 obj" the stack holds the dictionary, 6 and 0 above base; cutting
        // to base + 1 drops the next header.
        PopTo(base + 1);
        return;
      case NameId::k_stream:
        BeginStreamData(number, generation);
        return;
      default:
        // A keyword that only begins with "endobj", such as "endobjx", ends the object once
        // exactly one value was parsed.
        if (!strictObjects && StackCount() == base + 1 && std::strncmp(keyword->Text(), "endobj", 6) == 0) return;
        ThrowSyntaxError();
    }
  }
}

// Only true, false and null are accepted as keywords; "R" is refused, so no reference can be made.
void Document::PushParsed(const char* text) {
  Stream memory(text, static_cast<std::int64_t>(std::strlen(text)));
  lexerStream = &memory;
  nesting = 0;
  try {
    while (NextToken()) {
      if (currentToken.Type() != PDFOBJ_KEYWORD) continue;
      int keyword = currentToken.AtomValue()->Index();
      Pop(1);
      if (!PushKeywordValue(keyword, false)) ThrowSyntaxError();
    }
  } catch (...) {
    // lexerStream must not outlive the local stream on either path.
    lexerStream = nullptr;
    throw;
  }
  lexerStream = nullptr;
}

}  // namespace PDFIO
