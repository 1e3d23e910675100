/*
 * Tests PrintSettings against a settings file in a per-test folder. Load reads the dialog's values
 * and printer entries, Store writes them back, and ConfirmPrintDialog turns the shown dialog into
 * a job and stores the operator's own choices. Each test starts a new program run with Restart,
 * which drops cached settings and reopens the key on the file. Raw reads the file directly, to see
 * what Store wrote or to plant values another writer might leave. Printer entries are strings
 * "layout,fit,name", each flag 0 or 1.
 */
#include "tessel/output/PrintSettings.h"

#include <gtest/gtest.h>

#include "common/tests/TestFolder.h"
#include "platform/SettingsStore.h"
#include "tessel/model/RegSettings.h"

namespace {

using namespace tessel::output;
namespace fs = std::filesystem;

// The key every test opens; Raw reads under the same key to check stored names and types.
constexpr const char* kKey = "Software\\Nordquill\\Tessel";

// Each test gets its own folder, so file_ starts absent and a test can assert that nothing was
// written.
class PrintSettingsTest : public tessel::test_support::FolderTest {
protected:
  void SetUp() override {
    file_ = folder() / "tessel.conf";
    // The store is open before any test body runs, so PrintSettings reads and writes file_ unless
    // a test resets the settings.
    Restart();
  }
  // Resetting here means the next test does not start with this test's key still open.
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

// What Load must give when nothing usable is stored: print range 1, outputType and writePSPrintAs
// 0, every flag off and no printer entries.
void ExpectDefaults(const PrintSettings& s) {
  EXPECT_EQ(s.outputType, 0);
  EXPECT_EQ(s.writePSPrintAs, 0);
  EXPECT_EQ(s.printRange, 1);
  EXPECT_FALSE(s.layoutSize);
  EXPECT_FALSE(s.allTypeAsColor);
  EXPECT_FALSE(s.fit2Page);
  EXPECT_FALSE(s.printPageNames);
  EXPECT_TRUE(s.printers.empty());
}

TEST_F(PrintSettingsTest, DefaultsWithoutStoredValuesOrWithoutAStore) {
  PrintSettings s;
  s.outputType = 2;
  s.printers = {"1,1,Proof"};
  // Load also replaces earlier assignments: with no file, outputType 2 and the Proof entry both go
  // back to defaults.
  s.Load();
  ExpectDefaults(s);
  EXPECT_FALSE(fs::exists(file_)) << "reading writes nothing";

  // With no key open, Load still fills in defaults and Store has nowhere to write.
  tessel::ResetSettings();  // no store: defaults, and a store changes nothing on disk
  PrintSettings none;
  none.Load();
  ExpectDefaults(none);
  none.outputType = 2;
  none.Store({"Proof"});
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(PrintSettingsTest, StoredAndReadBackUnderTheirNames) {
  PrintSettings s;
  s.Load();
  s.outputType = 2;
  s.writePSPrintAs = 2;
  s.printRange = 0;
  s.layoutSize = s.allTypeAsColor = s.fit2Page = s.printPageNames = true;
  // Proof has no entry yet, so the lookup adds one with both flags off and returns those flags.
  EXPECT_EQ(s.ForPrinter("Proof").layoutSize, false);  // appended as 0,0,Proof
  s.SetForPrinter("Proof", {true, false});
  s.SetForPrinter(std::string(kPdfFileEntry), {true, true});
  // An entry is written only for a listed name that has one, so the PostScript file entry, listed
  // but never set, gets none.
  s.Store({"Proof", std::string(kPdfFileEntry), std::string(kPostScriptFileEntry)});

  Restart();
  PrintSettings back;
  back.Load();
  EXPECT_EQ(back.outputType, 2);
  EXPECT_EQ(back.writePSPrintAs, 2);
  EXPECT_EQ(back.printRange, 0);
  EXPECT_TRUE(back.layoutSize && back.allTypeAsColor && back.fit2Page && back.printPageNames);
  // Proof's {true, false} came back as 1,0 and the PDF file's {true, true} as 1,1.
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
  // Each setting is a 32-bit number under its own name, with a flag that is on stored as 1.
  for (const auto& [name, value] : numbers) EXPECT_EQ(raw.ReadDword(kKey, name), value) << name;
  EXPECT_EQ(raw.ReadString(kKey, "Printer1"), "1,0,Proof");
  EXPECT_EQ(raw.ReadString(kKey, "Printer2"), "1,1,PDF File");
  EXPECT_FALSE(raw.ReadString(kKey, "Printer3"));

  // Off again, and a shorter list leaves no stale entry behind.
  back.layoutSize = back.allTypeAsColor = back.fit2Page = back.printPageNames = false;
  // "pdf file" matches the PDF File entry regardless of case, and the entry keeps its stored
  // spelling; Proof is no longer listed, so its entry goes.
  back.Store({"pdf file"});
  Restart();
  PrintSettings again;
  again.Load();
  EXPECT_FALSE(again.layoutSize || again.allTypeAsColor || again.fit2Page || again.printPageNames);
  EXPECT_EQ(again.printers, (std::vector<std::string>{"1,1,PDF File"}));
  EXPECT_FALSE(Raw().ReadString(kKey, "Printer2"));
}

// Values an older program, a hand edit or another type left in the store.
TEST_F(PrintSettingsTest, BadStoredValuesReadAsDefaults) {
  // Each case plants one value straight into the file, starts a new run and checks only the
  // setting it spoiled.
  struct Case {
    const char* what;
    void (*store)(platform::SettingsStore&);
    bool (*check)(const PrintSettings&);
  } cases[] = {
      {"output type 3", [](auto& r) { r.WriteDword(kKey, "OutputType", 3); },
       [](const PrintSettings& s) { return s.outputType == 0; }},
      {"output type -1", [](auto& r) { r.WriteDword(kKey, "OutputType", 0xFFFFFFFFu); },
       [](const PrintSettings& s) { return s.outputType == 0; }},
      {"output type as text", [](auto& r) { r.WriteString(kKey, "OutputType", "2"); },
       [](const PrintSettings& s) { return s.outputType == 0; }},
      {"output type 1", [](auto& r) { r.WriteDword(kKey, "OutputType", 1); },
       [](const PrintSettings& s) { return s.outputType == 1; }},
      {"where 7", [](auto& r) { r.WriteDword(kKey, "WritePSPrintAs", 7); },
       [](const PrintSettings& s) { return s.writePSPrintAs == 0; }},
      {"print range 3", [](auto& r) { r.WriteDword(kKey, "PrintRange", 3); },
       [](const PrintSettings& s) { return s.printRange == 1; }},
      {"print range 2", [](auto& r) { r.WriteDword(kKey, "PrintRange", 2); },
       [](const PrintSettings& s) { return s.printRange == 2; }},
      {"layout size 5 is on", [](auto& r) { r.WriteDword(kKey, "LayoutSize", 5); },
       [](const PrintSettings& s) { return s.layoutSize; }},
      {"fit to page as text", [](auto& r) { r.WriteString(kKey, "Fit2Page", "1"); },
       [](const PrintSettings& s) { return !s.fit2Page; }},
      {"a number among the entries ends the list",
       [](auto& r) {
         r.WriteString(kKey, "Printer1", "1,0,Proof");
         // A number where a text entry is expected stops the reading here, so Printer3 is never
         // read although it is well formed.
         r.WriteDword(kKey, "Printer2", 7);
         r.WriteString(kKey, "Printer3", "0,1,Other");
       },
       [](const PrintSettings& s) { return s.printers == std::vector<std::string>{"1,0,Proof"}; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Removing the file first keeps values planted by earlier cases from leaking in.
    fs::remove(file_);
    {
      // The inner block ends the raw store's life before Restart reads the file again.
      auto raw = Raw();
      k.store(raw);
    }
    Restart();
    PrintSettings s;
    s.Load();
    EXPECT_TRUE(k.check(s));
  }

  // Malformed and duplicate entries: the lookup finds the first good one,
  // and the confirmed dialog stores only good entries of listed printers.
  fs::remove(file_);
  {
    auto raw = Raw();
    // Trace for Proof: 2,0 has a flag outside 0 and 1, and 1;0 lacks its comma, so 1,1 is the
    // first good entry and the later 0,0 is a duplicate; x is malformed and Gone will not be
    // listed.
    const char* entries[] = {"2,0,Proof", "1;0,Proof", "1,1,Proof", "0,0,Proof", "x", "0,1,Gone", "1,0,PDF File"};
    int n = 0;
    for (const char* e : entries) raw.WriteString(kKey, "Printer" + std::to_string(++n), e);
  }
  Restart();
  PrintSettings s;
  s.Load();
  // Load keeps every entry as stored, good or not; sorting them out is left to the lookup and
  // Store.
  EXPECT_EQ(s.printers.size(), 7u);
  PrinterFlags proof = s.ForPrinter("Proof");
  EXPECT_TRUE(proof.layoutSize);
  EXPECT_TRUE(proof.fit2Page);
  s.Store({"Proof", "PDF File", "Device Independent PostScript File"});
  Restart();
  PrintSettings back;
  back.Load();
  // One good entry is kept per listed name: the duplicate, the malformed entries and Gone are
  // dropped, and the PostScript file, having no entry, gets none.
  EXPECT_EQ(back.printers, (std::vector<std::string>{"1,1,Proof", "1,0,PDF File"}));
}

// OK: the job gets the states the dialog shows (forced ones included), the
// store keeps the operator's own choices.
TEST_F(PrintSettingsTest, ConfirmedDialogHandsTheShownStatesToTheJob) {
  // Gone, put among the settings below, is not in this list, while Proof is.
  const std::vector<std::string> listed{"PDF File", "Device Independent PostScript File", "Proof", "Laser"};
  struct Case {
    const char* what;
    int outputType;
    bool capable;
    PrintDialogShown shown;
    std::vector<int> layouts;
    std::vector<std::string> colours;
    PrintDialogResult job;
  } cases[] = {
      // A PDF file forces separations and the layout size; layouts 2 to 4,
      // the odd ones of them: layout 3.
      {"PDF file", 0, true, {2, "2-4", 1, {true, false, true}, 2, {}}, {2}, {"Cyan", "Gold"},
       {0, 2, false, false, false, false, true, true}},
      // A printer without PostScript: raster, and fitting forced on.
      {"no PostScript", 2, false, {0, "", 2, {}, 0, {}}, {1}, {"Cyan", "Magenta", "Gold"},
       {2, 0, true, true, true, true, false, false}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove(file_);
    // Restart after removing the file, so each case stores into an empty file.
    Restart();
    PrintSettings settings;
    settings.Load();
    settings.outputType = k.outputType;
    settings.printRange = 1;
    settings.allTypeAsColor = true;  // the operator's choice, shown or not
    settings.printPageNames = true;
    // Store must keep only 0,0,Proof, since Gone is not listed.
    settings.printers = {"1,1,Gone", "0,0,Proof"};
    PrintControlInput in;
    in.outputType = k.outputType;
    in.postScriptCapable = k.capable;
    in.hasPlateLists = in.hasColours = true;
    in.allTypeAsColor = settings.allTypeAsColor;
    in.printPageNames = settings.printPageNames;
    // The shown controls come from UpdateControls with the operator's choices as input, so states
    // it forces, such as fitting without PostScript, reach the dialog result.
    k.shown.controls = UpdateControls(in);
    std::vector<int> layouts{0, 1, 2, 3, 4};
    std::vector<std::string> colours{"Cyan", "Magenta", "Gold"};
    PrintDialogResult job;
    // Trace for the PDF case: the range 2-4 counts from 1, and its odd ones leave page 3, element
    // 2 of layouts; the colour ticks true, false, true keep Cyan and Gold.
    ASSERT_TRUE(ConfirmPrintDialog(settings, listed, k.shown, layouts, 1, colours, job).ok);
    EXPECT_EQ(layouts, k.layouts);
    EXPECT_EQ(colours, k.colours);
    EXPECT_EQ(job.outputType, k.job.outputType);
    EXPECT_EQ(job.where, k.job.where);
    EXPECT_EQ(job.raster, k.job.raster);
    EXPECT_EQ(job.allTypeAsColor, k.job.allTypeAsColor);
    EXPECT_EQ(job.printPageNames, k.job.printPageNames);
    EXPECT_EQ(job.fit2Page, k.job.fit2Page);
    EXPECT_EQ(job.layoutSize, k.job.layoutSize);
    EXPECT_EQ(job.printToFile, k.job.printToFile);

    Restart();
    PrintSettings stored;
    stored.Load();
    EXPECT_EQ(stored.outputType, k.outputType);
    // writePSPrintAs keeps the destination the dialog showed.
    EXPECT_EQ(stored.writePSPrintAs, k.shown.where);
    EXPECT_EQ(stored.printRange, 1);
    EXPECT_TRUE(stored.allTypeAsColor) << "the operator's choice, not the forced state";
    EXPECT_TRUE(stored.printPageNames);
    // Fitting and layout size were forced for the job only; the operator's off states are what
    // gets stored.
    EXPECT_FALSE(stored.fit2Page);
    EXPECT_FALSE(stored.layoutSize);
    EXPECT_EQ(stored.printers, std::vector<std::string>{"0,0,Proof"});
  }
}

TEST_F(PrintSettingsTest, RangeRefusedAtOkChangesNothing) {
  struct Case {
    const char* text;
    int message;
    std::size_t caret;
  } cases[] = {{"4-2", 10, 3}, {"x", 10, 0}, {"50", 11, 0}, {"-", 11, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    PrintSettings settings;
    settings.outputType = 2;
    PrintDialogShown shown;
    shown.rangeMode = 2;
    shown.rangeText = k.text;
    shown.colourChecked = {false};
    std::vector<int> layouts{0, 1, 2, 3, 4};
    std::vector<std::string> colours{"Cyan"};
    PrintDialogResult job;
    // A preset value shows whether a refused range leaves the job as it was.
    job.where = 7;
    RangeParse r = ConfirmPrintDialog(settings, {"Proof"}, shown, layouts, 0, colours, job);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, k.message);
    EXPECT_EQ(r.caret, k.caret);
    EXPECT_EQ(layouts, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(colours, std::vector<std::string>{"Cyan"});
    EXPECT_EQ(job.where, 7);
    // The store is open from SetUp, so a file that is still missing means Store never ran.
    EXPECT_FALSE(fs::exists(file_)) << "nothing stored";
  }
}

}  // namespace
