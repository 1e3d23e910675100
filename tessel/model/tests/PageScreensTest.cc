#include "tessel/model/PageScreens.h"

#include <gtest/gtest.h>

#include <memory>

#include "pdfio/Document.h"
#include "pdfio/Stack.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

using PDFIO::Object;

// A PDF whose page 3 and further objects are given; CollectPageScreens
// runs on the page's reference.
class PageScreensTest : public testing::Test {
protected:
  void TearDown() override { EXPECT_EQ(PDFIO::StackCount(), 0); }

  // "colorant frequency angle spot accurate" per entry, one block per line.
  std::vector<std::string> Collect(const std::map<int, std::string>& objects, Object* firstOrigin = nullptr) {
    test::RawWorkFile raw;
    for (auto& [number, body] : objects) raw.objects[number] = body;
    const std::string path = test::WriteRawWorkFile(test::NewFixtureFolder(), "screens", raw);
    document_.reset(PDFIO::Document::Open(path.c_str(), 0, nullptr));
    EXPECT_NE(document_, nullptr);
    const ScreenBlockList list(CollectPageScreens(Object::Ref(3, 0, document_.get())));
    std::vector<std::string> blocks;
    for (const CScreenBlock* b = list.get(); b; b = b->next) {
      std::string text;
      EXPECT_EQ(b->count, static_cast<int>(b->entries.size()));
      for (const CScreenEntry& e : b->entries)
        text += e.colorant + " " + std::to_string(static_cast<int>(e.frequency)) + " " +
                std::to_string(static_cast<int>(e.angle)) + " " + e.spotFunction + " " + std::to_string(e.accurate) +
                ";";
      blocks.push_back(text);
      if (firstOrigin && b == list.get()) *firstOrigin = b->origin.state;
    }
    return blocks;
  }

  std::unique_ptr<PDFIO::Document> document_;
};

const char* kHalftone1 = "<< /Type /Halftone /HalftoneType 1 /Frequency 150 /Angle 45.0 /SpotFunction /Ellipse >>";

TEST_F(PageScreensTest, TypeOneAndTypeFiveHalftones) {
  const auto blocks = Collect({
      {3, "<< /Type /Page /Parent 2 0 R /Resources << /ExtGState << /G1 6 0 R /G2 << /HT 7 0 R /HT2 8 0 R >> >> >> >>"},
      {6, std::string("<< /Type /ExtGState /HT ") + kHalftone1 + " >>"},
      // Type 5: the type 1 components in dictionary order; /Type and
      // /HalftoneType and a component of another type take no entry.
      {7, "<< /Type /Halftone /HalftoneType 5 /Cyan << /HalftoneType 1 /Frequency 133 /Angle 15 /SpotFunction"
          " /Round /AccurateScreens true >> /Magenta << /HalftoneType 1 /Frequency 133 /Angle 75 /SpotFunction"
          " << /FunctionType 2 >> >> /Yellow << /HalftoneType 6 >> /Default 9 0 R >>"},
      {8, "<< /HalftoneType 16 >>"},
      {9, "<< /HalftoneType 1 >>"},
  });
  // Blocks are put in front: the second graphics state's comes first.
  EXPECT_EQ(blocks, (std::vector<std::string>{"Cyan 133 15 Round 1;Magenta 133 75 Round 0;Default 0 0 Round 0;",
                                              "Default 150 45 Ellipse 0;"}));
}

TEST_F(PageScreensTest, FormsFirstAndCycles) {
  Object origin;
  const auto blocks = Collect(
      {
          {3, "<< /Type /Page /Resources << /XObject << /F1 6 0 R /Im 9 0 R >> /ExtGState << /G << /HT2 " +
                  std::string(kHalftone1) + " >> >> >> >>"},
          // A form that lists itself and a form that lists it back.
          {6, "<< /Subtype /Form /Resources << /XObject << /Self 6 0 R /F2 7 0 R >> /ExtGState << /G 8 0 R >> >> >>"},
          {7, "<< /Subtype /Form /Resources << /XObject << /Back 6 0 R >> >> >>"},
          {8, "<< /HT << /HalftoneType 1 /Frequency 85 /Angle 0 >> >>"},
          {9, "<< /Subtype /Image /Resources << /ExtGState << /G 8 0 R >> >> >>"},
      },
      &origin);
  // The page's own state is put in front of its forms' screens; the image is
  // no form.
  EXPECT_EQ(blocks, (std::vector<std::string>{"Default 150 45 Ellipse 0;", "Default 85 0 Round 0;"}));
  // The block remembers the graphics state it came from, by dictionary and key.
  Object page = Object::Ref(3, 0, document_.get()), resources, states, state;
  Object::Resolve(page);
  page.Lookup(resources, PDFIO::Atom(PDFIO::NameId::kResources));
  resources.Lookup(states, PDFIO::Atom(PDFIO::NameId::kExtGState));
  states.Lookup(state, PDFIO::InternName("G"));
  ScreenOrigin o{origin, PDFIO::Atom(PDFIO::NameId::kHT2)};
  EXPECT_TRUE(o.Is(state, PDFIO::Atom(PDFIO::NameId::kHT2)));
  EXPECT_FALSE(o.Is(state, PDFIO::Atom(PDFIO::NameId::kHT)));
}

TEST_F(PageScreensTest, RunawayFormTreesAreRefused) {
  // Each form lists the next one twice: 2^30 paths through 30 objects.
  std::map<int, std::string> objects{{3, "<< /Type /Page /Resources << /XObject << /A 10 0 R >> >> >>"}};
  for (int n = 10; n < 40; ++n)
    objects[n] = "<< /Subtype /Form /Resources << /XObject << /A " + std::to_string(n + 1) + " 0 R /B " +
                 std::to_string(n + 1) + " 0 R >> >> >>";
  objects[40] = "<< /Subtype /Form /Resources << >> >>";
  try {
    Collect(objects);
    ADD_FAILURE() << "no limit error";
  } catch (PDFIO_ERROR_CODE code) {
    EXPECT_EQ(code, PDFIO_ERR_LIMIT);
  }
  // And a chain deeper than any real file.
  objects.clear();
  objects[3] = "<< /Type /Page /Resources << /XObject << /A 10 0 R >> >> >>";
  for (int n = 10; n < 10 + kMaxFormDepth + 5; ++n)
    objects[n] = "<< /Subtype /Form /Resources << /XObject << /A " + std::to_string(n + 1) + " 0 R >> >> >>";
  EXPECT_THROW(Collect(objects), PDFIO_ERROR_CODE);
  PDFIO::ClearStack();
}

TEST_F(PageScreensTest, PagesWithoutScreens) {
  EXPECT_TRUE(Collect({{3, "<< /Type /Page >>"}}).empty());
  EXPECT_TRUE(Collect({{3, "<< /Type /Page /Resources 5 >>"}}).empty());
  EXPECT_TRUE(Collect({{3, "<< /Type /Page /Resources << /ExtGState << /G 7 /H << /HT /Default >> >> >> >>"}}).empty());
  // Only a reference names a page.
  EXPECT_THROW(CollectPageScreens(Object::Int(3)), PDFIO_ERROR_CODE);
}

TEST(ScreenBlocks, NewAndFree) {
  CScreenBlock* a = NewScreenBlock(3);
  EXPECT_EQ(a->count, 3);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_FALSE(a->origin.IsSet());
  for (const CScreenEntry& e : a->entries) EXPECT_TRUE(e.colorant.empty() && e.frequency == 0 && e.accurate == 0);
  a->next = NewScreenBlock(1);
  FreeScreenBlocks(a);
  FreeScreenBlocks(nullptr);
  EXPECT_FALSE(CScreenEntry().ReadHalftone(Object::Int(1), "x"));
}

}  // namespace
}  // namespace tessel
