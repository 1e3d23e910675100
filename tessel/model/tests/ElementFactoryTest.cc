#include "tessel/model/ElementFactory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tessel/model/KeywordReader.h"
#include "tessel/model/tests/TestElement.h"

namespace tessel {
namespace {

// A record of the test kind: x and y (numbers), width and height (integer
// fields), then "EndElement". A wrong closing word gives null without an
// exception, as a kind reader may.
ElementRef ReadTestKind(CPageLayoutSet*, CKeywordReader& reader) {
  const double x = reader.ReadNumber();
  const double y = reader.ReadNumber();
  const int w = reader.ReadInt();
  const int h = reader.ReadInt();
  if (reader.ReadKeyword() != "EndElement") return nullptr;
  return ElementRef(new TestElement(1, x, y, w, h));
}

// The real table's keywords; the test kind reads PAGE and MRK_TEXT records,
// MRK_CROP has no reader.
const ElementKind kTestKinds[] = {
    {"PAGE", &ReadTestKind},     {"MRK_CROP", nullptr}, {"MRK_FOLD", nullptr},
    {"MRK_REG", nullptr},        {"MRK_TEXT", &ReadTestKind}, {"MRK_IMAGE", nullptr},
};

TEST(ElementFactory, TheSixKindsInOrder) {
  const char* expected[] = {"PAGE", "MRK_CROP", "MRK_FOLD", "MRK_REG", "MRK_TEXT", "MRK_IMAGE"};
  ASSERT_EQ(kElementKinds.size(), std::size(expected));
  for (std::size_t i = 0; i < kElementKinds.size(); ++i) EXPECT_STREQ(kElementKinds[i].keyword, expected[i]);
}

TEST(ElementFactory, RecordsGoodAndDamaged) {
  const struct {
    const char* record;  // what follows "BeginElement"
    bool ok;
    int line;  // of the fault
  } cases[] = {
      {"PAGE 1.5 2 30 40\r\nEndElement\r\n", true, 0},
      {"page 1.5 2 30 40\r\nEndElement\r\n", true, 0},  // kind keywords in any case
      {"Mrk_Text 1 2 3.9 4\r\nEndElement\r\n", true, 0},
      {"PAGE 1 2 30\r\nEndElement\r\n", false, 2},         // a missing value
      {"PAGE 1 2 30 40\r\n", false, 2},                     // no EndElement: the end of input
      {"PAGE 1 2 30 40\r\nNext\r\n", false, 2},             // another word in its place
      {"PAGE 1 x 30 40\r\nEndElement\r\n", false, 1},       // not a number
      {"PAGE 1 2 3e10 40\r\nEndElement\r\n", false, 1},     // no int holds it
      {"\r\nPAGE 1 2 30 -2147483649\r\nEndElement\r\n", false, 2},
      {"MRK_CROP 1 2 3 4\r\nEndElement\r\n", false, 1},     // a kind without its reader yet
      {"MRK_BLEED 1 2 3 4\r\nEndElement\r\n", false, 1},    // no such kind
      {"PAGES 1 2 3 4\r\nEndElement\r\n", false, 1},
      {"(PAGE) 1 2 3 4\r\nEndElement\r\n", false, 1},      // a string, not a keyword
      {"42\r\n", false, 1},
      {"", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    CKeywordReader reader;
    reader.OpenBuffer(c.record);
    int line = -1;
    const ElementRef e = ReadLayoutElement(nullptr, reader, kTestKinds, &line);
    if (c.ok) {
      ASSERT_TRUE(e);
      EXPECT_EQ(e->RefCount(), 1);
      EXPECT_EQ(e->GetX(), 1.5 + (std::strncmp(c.record, "Mrk", 3) == 0 ? -0.5 : 0));
      EXPECT_EQ(e->GetBoxWidth(kPlacedBox), std::strncmp(c.record, "Mrk", 3) == 0 ? 3 : 30);  // truncated
      EXPECT_EQ(line, -1);
    } else {
      EXPECT_FALSE(e);
      EXPECT_EQ(line, c.line);
    }
  }
}

TEST(ElementFactory, TheBuiltInTableTakesEveryKindKeyword) {
  // Whatever kinds are built, an unknown word is refused with its line and
  // nothing escapes as an exception.
  CKeywordReader reader;
  reader.OpenBuffer("\r\n\r\nmrk_nothing 1 2\r\n");
  int line = 0;
  EXPECT_FALSE(ReadLayoutElement(nullptr, reader, &line));
  EXPECT_EQ(line, 3);
}

}  // namespace
}  // namespace tessel
