#include "tessel/output/PrintSettings.h"

#include <gtest/gtest.h>

#include "platform/SettingsStore.h"
#include "platform/TempFolder.h"
#include "tessel/model/RegSettings.h"

namespace {

using namespace tessel::output;
namespace fs = std::filesystem;

constexpr const char* kKey = "Software\\Nordquill\\Tessel";

class PrintSettings : public testing::Test {
protected:
  void SetUp() override {
    file_ = platform::PrivateTempFolder() / "print-settings" /
            (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".conf");
    fs::create_directories(file_.parent_path());
    fs::remove(file_);
    Restart();
  }
  void TearDown() override { tessel::ResetSettings(); }
  // A new run of the program: every setting unread, the file read again.
  void Restart() {
    tessel::ResetSettings();
    tessel::OpenSettingsKey(kKey, file_);
  }
  // What another writer (or an older program) left in the file.
  platform::SettingsStore Raw() { return platform::SettingsStore(file_); }
  fs::path file_;
};

void ExpectDefaults(const CPrintSettings& s) {
  EXPECT_EQ(s.outputType, 0);
  EXPECT_EQ(s.writePSPrintAs, 0);
  EXPECT_EQ(s.printRange, 1);
  EXPECT_FALSE(s.layoutSize);
  EXPECT_FALSE(s.allTypeAsColor);
  EXPECT_FALSE(s.fit2Page);
  EXPECT_FALSE(s.printPageNames);
  EXPECT_TRUE(s.printers.empty());
}

TEST_F(PrintSettings, DefaultsWithoutStoredValuesOrWithoutAStore) {
  CPrintSettings s;
  s.outputType = 2;
  s.printers = {"1,1,Proof"};
  s.Load();
  ExpectDefaults(s);
  EXPECT_FALSE(fs::exists(file_)) << "reading writes nothing";

  tessel::ResetSettings();  // no store: defaults, and a store changes nothing on disk
  CPrintSettings none;
  none.Load();
  ExpectDefaults(none);
  none.outputType = 2;
  none.Store({"Proof"});
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(PrintSettings, StoredAndReadBackUnderTheirNames) {
  CPrintSettings s;
  s.Load();
  s.outputType = 2;
  s.writePSPrintAs = 2;
  s.printRange = 0;
  s.layoutSize = s.allTypeAsColor = s.fit2Page = s.printPageNames = true;
  EXPECT_EQ(s.ForPrinter("Proof").layoutSize, false);  // appended as 0,0,Proof
  s.SetForPrinter("Proof", {true, false});
  s.SetForPrinter(std::string(kPdfFileEntry), {true, true});
  s.Store({"Proof", std::string(kPdfFileEntry), std::string(kPostScriptFileEntry)});

  Restart();
  CPrintSettings back;
  back.Load();
  EXPECT_EQ(back.outputType, 2);
  EXPECT_EQ(back.writePSPrintAs, 2);
  EXPECT_EQ(back.printRange, 0);
  EXPECT_TRUE(back.layoutSize && back.allTypeAsColor && back.fit2Page && back.printPageNames);
  EXPECT_EQ(back.printers, (std::vector<std::string>{"1,0,Proof", "1,1,PDF File"}));
  PrinterFlags proof = back.ForPrinter("Proof");
  EXPECT_TRUE(proof.layoutSize);
  EXPECT_FALSE(proof.fit2Page);

  // The values as the store holds them: numbers under the dialog's names,
  // the entries as Printer1, Printer2, ...
  auto raw = Raw();
  const std::pair<const char*, std::uint32_t> numbers[] = {
      {"OutputType", 2}, {"WritePSPrintAs", 2}, {"PrintRange", 0},   {"LayoutSize", 1},
      {"AllTypeAsColor", 1}, {"Fit2Page", 1},  {"PrintPageNames", 1}};
  for (const auto& [name, value] : numbers) EXPECT_EQ(raw.ReadDword(kKey, name), value) << name;
  EXPECT_EQ(raw.ReadString(kKey, "Printer1"), "1,0,Proof");
  EXPECT_EQ(raw.ReadString(kKey, "Printer2"), "1,1,PDF File");
  EXPECT_FALSE(raw.ReadString(kKey, "Printer3"));

  // Off again, and a shorter list leaves no stale entry behind.
  back.layoutSize = back.allTypeAsColor = back.fit2Page = back.printPageNames = false;
  back.Store({"pdf file"});
  Restart();
  CPrintSettings again;
  again.Load();
  EXPECT_FALSE(again.layoutSize || again.allTypeAsColor || again.fit2Page || again.printPageNames);
  EXPECT_EQ(again.printers, (std::vector<std::string>{"1,1,PDF File"}));
  EXPECT_FALSE(Raw().ReadString(kKey, "Printer2"));
}

// Values an older program, a hand edit or another type left in the store.
TEST_F(PrintSettings, BadStoredValuesReadAsDefaults) {
  struct Case {
    const char* what;
    void (*store)(platform::SettingsStore&);
    bool (*check)(const CPrintSettings&);
  } cases[] = {
      {"output type 3", [](auto& r) { r.WriteDword(kKey, "OutputType", 3); },
       [](const CPrintSettings& s) { return s.outputType == 0; }},
      {"output type -1", [](auto& r) { r.WriteDword(kKey, "OutputType", 0xFFFFFFFFu); },
       [](const CPrintSettings& s) { return s.outputType == 0; }},
      {"output type as text", [](auto& r) { r.WriteString(kKey, "OutputType", "2"); },
       [](const CPrintSettings& s) { return s.outputType == 0; }},
      {"output type 1", [](auto& r) { r.WriteDword(kKey, "OutputType", 1); },
       [](const CPrintSettings& s) { return s.outputType == 1; }},
      {"where 7", [](auto& r) { r.WriteDword(kKey, "WritePSPrintAs", 7); },
       [](const CPrintSettings& s) { return s.writePSPrintAs == 0; }},
      {"print range 3", [](auto& r) { r.WriteDword(kKey, "PrintRange", 3); },
       [](const CPrintSettings& s) { return s.printRange == 1; }},
      {"print range 2", [](auto& r) { r.WriteDword(kKey, "PrintRange", 2); },
       [](const CPrintSettings& s) { return s.printRange == 2; }},
      {"layout size 5 is on", [](auto& r) { r.WriteDword(kKey, "LayoutSize", 5); },
       [](const CPrintSettings& s) { return s.layoutSize; }},
      {"fit to page as text", [](auto& r) { r.WriteString(kKey, "Fit2Page", "1"); },
       [](const CPrintSettings& s) { return !s.fit2Page; }},
      {"a number among the entries ends the list",
       [](auto& r) {
         r.WriteString(kKey, "Printer1", "1,0,Proof");
         r.WriteDword(kKey, "Printer2", 7);
         r.WriteString(kKey, "Printer3", "0,1,Other");
       },
       [](const CPrintSettings& s) { return s.printers == std::vector<std::string>{"1,0,Proof"}; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove(file_);
    {
      auto raw = Raw();
      k.store(raw);
    }
    Restart();
    CPrintSettings s;
    s.Load();
    EXPECT_TRUE(k.check(s));
  }

  // Malformed and duplicate entries: the lookup finds the first good one,
  // and the confirmed dialog stores only good entries of listed printers.
  fs::remove(file_);
  {
    auto raw = Raw();
    const char* entries[] = {"2,0,Proof", "1;0,Proof", "1,1,Proof", "0,0,Proof", "x", "0,1,Gone", "1,0,PDF File"};
    int n = 0;
    for (const char* e : entries) raw.WriteString(kKey, "Printer" + std::to_string(++n), e);
  }
  Restart();
  CPrintSettings s;
  s.Load();
  EXPECT_EQ(s.printers.size(), 7u);
  PrinterFlags proof = s.ForPrinter("Proof");
  EXPECT_TRUE(proof.layoutSize);
  EXPECT_TRUE(proof.fit2Page);
  s.Store({"Proof", "PDF File", "Device Independent PostScript File"});
  Restart();
  CPrintSettings back;
  back.Load();
  EXPECT_EQ(back.printers, (std::vector<std::string>{"1,1,Proof", "1,0,PDF File"}));
}

}  // namespace
