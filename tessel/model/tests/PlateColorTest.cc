/*
 * Tests CPlateColor: naming through a colour lookup, merging two colours, aliases, picking one
 * plate from a list, and the text form. The fixture installs FakeLookup before each test and
 * removes it after, so every name in those tests resolves only through the small table below. The
 * last test runs without the fixture and with no lookup installed, so names go to the colour-book
 * library. Describe flattens kind, name and the names list into one string, so one EXPECT_EQ
 * checks all three.
 */
#include "tessel/model/PlateColor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tessel {
namespace {

// A few colours of a made-up book beside the four process inks; the real
// books are licensed data that a build may not have.
int FakeLookup(const char* name, double* c, double* m, double* y, double* k) {
  // kind is what the lookup returns for a matching name; the tests expect 0 back as kCyan and 4 as
  // kBookColor.
  struct Row {
    const char* name;
    int kind;
    double c, m, y, k;
  };
  static const Row rows[] = {{"Cyan", 0, 1, 0, 0, 0},          {"Magenta", 1, 0, 1, 0, 0},
                             {"Yellow", 2, 0, 0, 1, 0},        {"Black", 3, 0, 0, 0, 1},
                             {"BOOK 185 C", 4, 0, 0.91, 0.76, 0}, {"BOOK Black 7", 4, 0, 0, 0, 0.9}};
  // Names match only by exact, case-sensitive strcmp; a name in no row returns -1 and leaves all
  // four outputs untouched.
  for (const Row& r : rows) {
    if (std::strcmp(r.name, name) != 0) continue;
    *c = r.c, *m = r.m, *y = r.y, *k = r.k;
    return r.kind;
  }
  return -1;
}

class PlateColor : public testing::Test {
protected:
  // TearDown sets the lookup back to nullptr, so a test that does not use this fixture never sees
  // the table.
  void SetUp() override { SetColorLookup(&FakeLookup); }
  void TearDown() override { SetColorLookup(nullptr); }

  static CPlateColor Plates(std::vector<std::string> names) {
    CPlateColor p;
    p.SetPlateList(names);
    return p;
  }
  static CPlateColor Separations(std::vector<std::string> names) {
    CPlateColor p;
    p.SetSeparationList(names);
    return p;
  }
  // For example, Separations({"Cyan"}) reads "-2 |Cyan": kind -2, an empty name, then each list
  // entry after a bar.
  static std::string Describe(const CPlateColor& p) {
    std::string out = std::to_string(p.kind) + " " + p.name;
    for (const auto& n : p.names) out += "|" + n;
    return out;
  }
};

TEST_F(PlateColor, SetNameAsksTheBooks) {
  CPlateColor p;
  EXPECT_EQ(p.SetName("BOOK 185 C"), CPlateColor::kBookColor);
  EXPECT_EQ(p.magenta, 0.91);
  EXPECT_EQ(p.SetName("Cyan"), CPlateColor::kCyan);
  EXPECT_EQ(p.cyan, 1.0);
  EXPECT_EQ(p.magenta, 0.0);
  // Unknown names keep the amounts; a new colour starts at 0.
  EXPECT_EQ(p.SetName("Varnish"), CPlateColor::kUnknown);
  EXPECT_EQ(p.name, "Varnish");
  EXPECT_EQ(p.cyan, 1.0);
  CPlateColor fresh("Varnish");
  EXPECT_EQ(fresh.cyan + fresh.magenta + fresh.yellow + fresh.black, 0.0);
}

TEST_F(PlateColor, MergeTable) {
  struct Case {
    const char* what;
    CPlateColor a, b;
    const char* result;
  };
  // Each case merges b into a copy of a. In "plate lists", the lower-case "cyan" of the second
  // list is dropped as already present, so the list comparison ignores letter case.
  const Case cases[] = {
      {"empty takes the other", CPlateColor(), Separations({"Cyan"}), "-2 |Cyan"},
      {"cyan + cyan", CPlateColor("Cyan"), CPlateColor("Cyan"), "0 Cyan"},
      {"cyan + magenta", CPlateColor("Cyan"), CPlateColor("Magenta"), "-3 "},
      {"book + other book", CPlateColor("BOOK 185 C"), CPlateColor("BOOK Black 7"), "-3 "},
      {"cyan + plate list", CPlateColor("Cyan"), Plates({"Cyan", "Magenta"}), "-4 |Cyan|Magenta|Black"},
      {"plate list + cyan", Plates({"Cyan", "black"}), CPlateColor("Cyan"), "-4 |Cyan|black"},
      {"plate lists", Plates({"Cyan"}), Plates({"Magenta", "cyan"}), "-4 |Cyan|Magenta"},
      {"separation lists", Separations({"Cyan"}), Separations({"Yellow"}), "-2 |Cyan|Yellow"},
      {"separation list + single", Separations({"Cyan"}), CPlateColor("Magenta"), "-2 |Cyan|Black"},
      {"single + separation list", CPlateColor("Magenta"), Separations({"Cyan"}), "1 Magenta"},
      {"separation list + plate list", Separations({"Cyan"}), Plates({"Yellow"}), "-4 |Yellow|Black"},
      {"single + unknown", CPlateColor("Cyan"), CPlateColor("Varnish"), "-3 "},
      {"mixed + mixed", [] { CPlateColor m("Cyan"); m.Merge(CPlateColor("Yellow")); return m; }(),
       [] { CPlateColor m("Cyan"); m.Merge(CPlateColor("Black")); return m; }(), "-3 "},
      {"mixed + single", [] { CPlateColor m("Cyan"); m.Merge(CPlateColor("Yellow")); return m; }(), CPlateColor("Cyan"),
       "-3 "},
  };
  for (const Case& c : cases) {
    // The copy is needed because the cases are const and Merge changes its object.
    CPlateColor a = c.a;
    a.Merge(c.b);
    EXPECT_EQ(Describe(a), c.result) << c.what;
  }
}

TEST_F(PlateColor, Aliases) {
  // The entries pair up as from and to: A becomes Red, and Red becomes Magenta. The trailing
  // "lonely" has no partner, so it renames nothing.
  const std::vector<std::string> aliases = {"A", "Red", "Red", "Magenta", "lonely"};
  CPlateColor list = Plates({"A", "Red", "Cyan"});
  list.ApplyAliases(aliases);
  EXPECT_EQ(Describe(list), "-4 |Magenta|Cyan");

  CPlateColor single("Cyan");
  single.name = "a";
  // The lower-case name "a" still finds the pair for "A", so alias lookup ignores letter case.
  EXPECT_EQ(single.GetAliasedName(&aliases), "Red");  // first matching pair, no chaining
  EXPECT_EQ(single.GetAliasedName(nullptr), "a");
  single.ApplyAliases(aliases);
  EXPECT_EQ(Describe(single), "0 Red");  // kind and amounts are not looked up again
  EXPECT_EQ(single.cyan, 1.0);
  EXPECT_EQ(CPlateColor("lonely").GetAliasedName(&aliases), "lonely");
}

TEST_F(PlateColor, ProcessIndexAndSelectPlate) {
  EXPECT_EQ(CPlateColor("BOOK Black 7").GetProcessIndex(), 3);
  EXPECT_EQ(CPlateColor("BOOK 185 C").GetProcessIndex(), -1);
  EXPECT_EQ(CPlateColor("Yellow").GetProcessIndex(), 2);
  EXPECT_EQ(Plates({"Cyan"}).GetProcessIndex(), -1);

  CPlateColor plates = Plates({"Cyan", "Black"});
  // SelectPlate returns 0 for a name not in the list. On a match it returns nonzero and turns the
  // list into that single colour, with its amounts looked up again.
  EXPECT_EQ(plates.SelectPlate("Yellow"), 0);
  EXPECT_EQ(plates.SelectPlate("Cyan"), 1);
  EXPECT_EQ(Describe(plates), "0 Cyan");
  EXPECT_EQ(plates.cyan, 1.0);
  // A separation list does not select a plate the way a plate list does.
  EXPECT_NE(Separations({"Magenta"}).SelectPlate("Cyan"), 0);
  CPlateColor single("Cyan");
  EXPECT_EQ(single.SelectPlate("BLACK"), 0);
  EXPECT_NE(single.SelectPlate("Cyan"), 0);
}

TEST_F(PlateColor, KeepCommonNames) {
  CPlateColor a = Separations({"Cyan", "Magenta", "Spot"});
  // Matching ignores letter case and keeps this list's spelling, so "Spot" survives rather than
  // "spot".
  a.KeepCommonNames(Separations({"spot", "Cyan", "Yellow"}));
  EXPECT_EQ(Describe(a), "-2 |Cyan|Spot");
}

TEST_F(PlateColor, TextForm) {
  CPlateColor p;
  p.names = {"kept"};
  // The text form is a leading 1, then a name in parentheses or quotes, the kind, four ink amounts
  // and extra. Parse leaves the names list as it was.
  ASSERT_TRUE(p.Parse("1 (BOOK 185 C) 4 0 0.91 0.76 0 0.5"));
  EXPECT_EQ(p.name, "BOOK 185 C");
  EXPECT_EQ(p.kind, 4);
  EXPECT_EQ(p.yellow, 0.76);
  EXPECT_EQ(p.extra, 0.5);
  EXPECT_EQ(p.names, std::vector<std::string>{"kept"});
  EXPECT_TRUE(p.Parse("1 \"Cyan\" 0.9 1 0 0 0 0"));
  EXPECT_EQ(p.kind, 0);  // truncated
  EXPECT_FALSE(p.Parse("1 \"Cyan\" 4e9 1 0 0 0 0"));  // no int holds the kind
  // The name is stored before the missing numbers are found, so a failed Parse can still change
  // it.
  EXPECT_FALSE(p.Parse("1 (Spot) 4 0 0 0"));
  EXPECT_EQ(p.name, "Spot");
  EXPECT_FALSE(p.Parse("1 Spot 4 0 0 0 0 0"));

  CPlateColor q("BOOK 185 C");
  q.extra = 2;
  CPlateColor back;
  ASSERT_TRUE(back.Parse(q.Format())) << q.Format();
  EXPECT_EQ(back.Format(), q.Format());
  EXPECT_EQ(q.Format(), "1 \"BOOK 185 C\" 4 0 0.91 0.76 0 2");
}

// The colour-book library itself: process inks by their exact names.
TEST(PlateColorBooks, ProcessColoursComeFromTheLibrary) {
  // With no lookup installed, names resolve through the colour-book library, which matches process
  // inks only by their exact spelling.
  SetColorLookup(nullptr);
  CPlateColor cyan("Cyan");
  EXPECT_EQ(cyan.kind, CPlateColor::kCyan);
  EXPECT_EQ(cyan.cyan, 1.0);
  EXPECT_EQ(cyan.magenta + cyan.yellow + cyan.black, 0.0);
  EXPECT_EQ(CPlateColor("Black").kind, CPlateColor::kBlack);
  EXPECT_EQ(CPlateColor("cyan").kind, CPlateColor::kUnknown);  // letter case matters to the books
  EXPECT_EQ(CPlateColor("No Such Colour 1").kind, CPlateColor::kUnknown);
}

}  // namespace
}  // namespace tessel
