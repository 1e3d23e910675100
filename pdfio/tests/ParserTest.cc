#include <gtest/gtest.h>

#include <string>

#include "common/Numbers.h"
#include "pdfio/Document.h"
#include "pdfio/Stack.h"

using namespace PDFIO;

namespace {

// A compact text of a value tree, for comparing parse results.
std::string Render(const Object& o) {
  switch (o.Type()) {
    case PDFOBJ_NULL: return "null";
    case PDFOBJ_BOOL: return o.IntValue() ? "true" : "false";
    case PDFOBJ_INT: return common::FormatInt(o.IntValue());
    case PDFOBJ_REAL: return "r" + common::FormatShortest(o.RealValue());
    case PDFOBJ_REF: return common::FormatInt(o.RefNumber()) + " " + common::FormatInt(o.RefGeneration()) + " R";
    case PDFOBJ_KEYWORD: return "kw:" + std::string(o.AtomValue()->View());
    case PDFOBJ_NAME: return "/" + std::string(o.AtomValue()->View());
    case PDFOBJ_STRING: {
      std::string out = "(";
      for (unsigned char c : o.StringBytes()) {
        if (c >= 32 && c < 127 && c != '\\') {
          out += static_cast<char>(c);
        } else {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        }
      }
      return out + ")";
    }
    case PDFOBJ_ARRAY: {
      std::string out = "[";
      for (const Object& item : o.ArrayValue()->items) out += (out.size() > 1 ? " " : "") + Render(item);
      return out + "]";
    }
    case PDFOBJ_DICT: {
      std::string out = "<<" + std::to_string(o.DictValue()->slots.size());
      for (const DictSlot& slot : o.DictValue()->slots)
        if (slot.key) out += " /" + std::string(slot.key->View()) + " " + Render(slot.value);
      if (o.DictValue()->stream) out += " stream@" + std::to_string(o.DictValue()->stream->offset);
      return out + ">>";
    }
    case PDFOBJ_MARK: return "mark";
    default: return "?";
  }
}

// Everything on the stack, bottom first; the stack is cleared.
std::string RenderStack() {
  std::string out;
  for (int depth = StackCount(); depth >= 1; --depth) out += (out.empty() ? "" : " ") + Render(StackEntry(depth));
  ClearStack();
  return out;
}

// Everything the parse left on the stack, bottom first; or "E<code>".
std::string Parsed(const std::string& text) {
  Document document;
  try {
    document.PushParsed(text.c_str());
  } catch (PDFIO_ERROR_CODE code) {
    ClearStack();
    return "E" + std::to_string(code);
  }
  return RenderStack();
}

std::string ParsedIndirect(const std::string& text, bool direct = false) {
  Document document;
  document.fileStream = new Stream(text.data(), static_cast<std::int64_t>(text.size()));
  document.lexerStream = document.fileStream;
  try {
    if (direct)
      document.ParseDirectObject();
    else
      document.ParseIndirectObject(1, 0);
  } catch (PDFIO_ERROR_CODE code) {
    ClearStack();
    return "E" + std::to_string(code);
  }
  return RenderStack();
}

struct Case {
  const char* text;
  const char* expected;
};

}  // namespace

TEST(PdfioParser, PushParsedTable) {
  const Case cases[] = {
      {"<< /A 1 /B [1 2.5 (x)] >>", "<<4 /A 1 /B [1 r2.5 (x)]>>"},
      {"[ ]", "[]"},
      {"<< >>", "<<2>>"},
      {"<</A 1/A 2>>", "<<4 /A 1 /A 2>>"},  // duplicates kept in source order
      {"true false null", "true false null"},
      {"1 0 R", "E6"},
      {"1 0 obj", "E6"},
      {"foo", "E6"},
      // Literal strings.
      {"(a\\)b(c)d)", "(a)b(c)d)"},
      {"(\\101\\0612)", "(A12)"},
      {"(a\r\nb\rc)", "(a\\x0ab\\x0ac)"},
      {"(a\\\r\nb\\\nc)", "(abc)"},
      {"(\\b\\f\\n\\r\\t\\q\\\\)", "(\\x08\\x0c\\x0a\\x0d\\x09q\\x5c)"},
      {"(\\777)", "(\\xff)"},
      {"(unterminated", "E6"},
      // Hex strings.
      {"<41 4>", "(A@)"},
      {"<4a4B>", "(JK)"},
      {"<4G>", "E6"},
      {"<41", "E6"},
      // Names.
      {"/A#42C", "/ABC"},
      {"/A#4", "/A@"},
      {"/A#4x", "/A@x"},
      {"/A#x", "/A#x"},
      {"/123", "/123"},
      {"/", "/"},
      {"/a/b", "/a /b"},
      // Numbers.
      {"-", "0"},
      {"+", "0"},
      {".", "r0"},
      {"-.", "r0"},
      {"3.14.1", "E6"},  // a keyword, refused by PushParsed
      {"2147483647", "2147483647"},
      {"2147483648", "r2147483648"},
      {"-2147483648", "-2147483648"},
      {"-2147483649", "r-2147483649"},
      {"0042", "42"},
      {"0000000042", "42"},
      {"12abc", "12"},
      {"1e5", "1"},
      {"-.5 +.5 5. -3", "r-0.5 r0.5 r5 -3"},
      // Delimiters.
      {")", "E6"},
      {"{", "E6"},
      {"}", "E6"},
      {">", "E6"},
      {"<< /A 1 >", "E6"},
      {"1 ]", "1"},  // "]" without a mark leaves the stack as it was
      {"% comment\r\n  42 % tail", "42"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.expected) << c.text;
}

TEST(PdfioParser, LimitsAtNAndNPlusOne) {
  std::string name127 = "/" + std::string(127, 'n');
  EXPECT_EQ(Parsed(name127), name127);
  EXPECT_EQ(Parsed("/" + std::string(128, 'n')), "E2");
  EXPECT_EQ(Parsed(std::string(128, 'k')), "E2");
  // A name's limit is on the bytes it stands for ("#20" is one), and the
  // document tells that it was a name that ran past it.
  std::string escaped = "/";
  for (int i = 0; i < 127; ++i) escaped += "#20";
  EXPECT_EQ(Parsed(escaped), "/" + std::string(127, ' '));
  const struct {
    std::string text;
    bool longName;
  } limits[] = {{"/" + std::string(128, 'n'), true}, {escaped + "#20", true}, {std::string(128, 'k'), false}};
  for (const auto& c : limits) {
    Document document;
    PDFIO_ERROR_CODE error{};
    try {
      document.PushParsed(c.text.c_str());
    } catch (PDFIO_ERROR_CODE code) {
      error = code;
    }
    ClearStack();
    EXPECT_EQ(error, PDFIO_ERR_LIMIT) << c.text.substr(0, 10);
    EXPECT_EQ(document.longNameMet, c.longName) << c.text.substr(0, 10);
  }

  std::string s65535 = "(" + std::string(65535, 's') + ")";
  EXPECT_EQ(Parsed(s65535).size(), 65537u);
  EXPECT_EQ(Parsed("(" + std::string(65536, 's') + ")"), "E2");
  EXPECT_EQ(Parsed("<" + std::string(2 * 65536, 'a') + ">"), "E2");

  // Arrays hold up to 0xFFFFF elements (the /Kids of a flat tree of 100,000
  // pages is one array).
  std::string aMax = "[";
  for (int i = 0; i < 0xFFFFF; ++i) aMax += "1 ";
  EXPECT_EQ(Parsed(aMax + "]").size(), 2u + 0xFFFFF * 2 - 1);
  EXPECT_EQ(Parsed(aMax + "1]"), "E2");

  // Nesting is bounded: a million "[" gives the limit error, not a crash.
  EXPECT_EQ(Parsed(std::string(1000000, '[')), "E2");
  EXPECT_EQ(Parsed(std::string(512, '[') + std::string(512, ']')).substr(0, 3), "[[[");
  EXPECT_EQ(Parsed(std::string(513, '[')), "E2");
  EXPECT_EQ(Parsed(std::string(1100, '<')), "E2");  // "<<" opens a dictionary
}

TEST(PdfioParser, StackDiscipline) {
  // MakeDict over three entries, and over non-name keys.
  PushMark();
  PushName(Atom(NameId::kType));
  PushInt(1);
  PushName(Atom(NameId::kSize));
  EXPECT_THROW(MakeDict(2), PDFIO_ERROR_CODE);
  EXPECT_EQ(StackCount(), 4);  // the entries stay after an error
  ClearStack();
  EXPECT_EQ(StackCount(), 0);

  PushMark();
  PushInt(1);
  PushInt(2);
  try {
    MakeDict(2);
    FAIL();
  } catch (PDFIO_ERROR_CODE code) {
    EXPECT_EQ(code, PDFIO_ERR_TYPE);
  }
  ClearStack();

  // No mark: nothing happens.
  PushInt(1);
  MakeArray();
  MakeDict(2);
  EXPECT_EQ(StackCount(), 1);
  ClearStack();

  // Nested marks build nested composites.
  PushMark();
  PushInt(1);
  PushMark();
  PushInt(2);
  MakeArray();
  MakeArray();
  Object out;
  PopObject(out);
  EXPECT_EQ(Render(out), "[1 [2]]");
  EXPECT_THROW(PopObject(out), PDFIO_ERROR_CODE);
  EXPECT_THROW(Pop(1), PDFIO_ERROR_CODE);

  // PushContents and PushArrayElements.
  Object dict;
  dict.SetKey(Atom(NameId::kType), Object::Int(3));
  PushContents(dict);
  EXPECT_EQ(StackCount(), 2);
  PushArrayElements(Object());
  EXPECT_EQ(StackCount(), 2);
  EXPECT_THROW(PushArrayElements(dict), PDFIO_ERROR_CODE);
  EXPECT_THROW(Document::CheckStackType(3, PDFOBJ_INT), PDFIO_ERROR_CODE);
  EXPECT_EQ(Document::CheckStackType(1, PDFOBJ_INT), PDFOBJ_INT);
  ClearStack();
}

TEST(PdfioParser, DirectAndIndirectObjects) {
  const Case direct[] = {
      {"12 0 R", "12 0 R"},
      {"-1 0 R", "E3"},
      {"1 65536 R", "E3"},
      {"8388607 0 R", "8388607 0 R"},
      {"8388608 0 R", "E2"},
      {"(a) 0 R", "E7"},
      {"0 R", "E5"},
      {"<< /Size 3 /Root 1 0 R >> startxref", "<<4 /Size 3 /Root 1 0 R>>"},
      {"<< /A 1 >> foo", "<<3 /A 1>>"},
      {"[1] foo", "E7"},
      {"7 0 obj << /Length 3 >> stream\r\nabc", "7 0 <<3 /Length 3 stream@32>>"},
      {"7 0 obj << /Length 3 >> stream  \nabc", "7 0 <<3 /Length 3 stream@33>>"},
      {"<< >> stream\rabc", "<<2 stream@13>>"},
      {"8388608 0 obj", "E2"},
  };
  for (const Case& c : direct) EXPECT_EQ(ParsedIndirect(c.text, true), c.expected) << c.text;

  const Case indirect[] = {
      {"<< /A [1 2] >> endobj", "<<3 /A [1 2]>>"},
      {"42 endobj", "42"},
      {"42 endobjx", "42"},  // keywords starting with "endobj" are tolerated
      {"(x) 2 0 obj (y)", "(x)"},  // missing "endobj": ends at the next header
      {"<< /P 3 0 R >>\n4 0 obj", "<<3 /P 3 0 R>>"},
      {"true endobj", "true"},
      {"1 2 foo endobj", "E6"},
      {"<< /A 1 >>", "E6"},  // the end of input before the object is complete
      {"<< /Length 0 >> stream\nendstream endobj", "<<3 /Length 0 stream@23>>"},
  };
  for (const Case& c : indirect) EXPECT_EQ(ParsedIndirect(c.text), c.expected) << c.text;
}
