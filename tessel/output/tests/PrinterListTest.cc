/*
 * Tests PrinterList, which puts two file outputs, PDF File and Device Independent PostScript File,
 * ahead of the print queues it is given. It maps each entry to an output type, a queue and the
 * dialog's controls. ControlInput combines an entry, the stored PrintSettings and the queue's
 * capabilities into the input for UpdateControls. It writes the remembered flags back into the
 * settings and prunes their printer entries as the lookup does. The last test lists the queues of
 * a private CUPS service started for the test.
 */
#include "tessel/output/PrinterList.h"

#include <gtest/gtest.h>

#include "platform/tests/PrivateCups.h"

namespace {

using namespace tessel::output;
using platform::PrinterCaps;
using platform::PrinterInfo;

// Sets only the name, device URI and default mark; every other field keeps PrinterInfo's default.
PrinterInfo Queue(const char* name, const char* uri, bool isDefault = false) {
  PrinterInfo p;
  p.name = name;
  p.deviceUri = uri;
  p.isDefault = isDefault;
  return p;
}

TEST(PrinterList, EntriesAndTheOneShownFirst) {
  PrinterList list({Queue("Proof", "socket://10.0.0.5"), Queue("Plates", "ipp://x/y", true)});
  EXPECT_EQ(list.Names(),
            (std::vector<std::string>{"PDF File", "Device Independent PostScript File", "Proof", "Plates"}));
  // Initial takes an output type: types 0 and 1 pick the two file entries, and type 2 picks the
  // default queue, here Plates at index 3.
  EXPECT_EQ(list.Initial(0), 0u);
  EXPECT_EQ(list.Initial(1), 1u);
  EXPECT_EQ(list.Initial(2), 3u) << "the default queue";
  // Without a default queue, type 2 picks the first queue, at index 2.
  EXPECT_EQ(PrinterList({Queue("Proof", "socket://10.0.0.5")}).Initial(2), 2u);
  EXPECT_EQ(PrinterList({}).Initial(2), 0u) << "no queue: the PDF file";
  // Index i names queue i-2, so the file entries and indexes past the last queue give null.
  EXPECT_EQ(list.Printer(1), nullptr);
  ASSERT_NE(list.Printer(2), nullptr);
  EXPECT_EQ(list.Printer(2)->name, "Proof");
  EXPECT_EQ(list.Printer(4), nullptr);
  for (std::size_t i : {0u, 1u, 2u, 3u}) EXPECT_EQ(PrinterList::OutputTypeOf(i), i < 2 ? int(i) : 2);
}

// The controls each kind of entry gives, the remembered flags taken from
// the entries (and pruned as the lookup prunes them).
TEST(PrinterList, ControlsOfEachEntry) {
  PrinterList list({Queue("Proof", "socket://10.0.0.5"), Queue("ToFile", "file:///tmp/out.prn"),
                     Queue("Laser", "usb://x")});
  // postScript keeps the default caps; raster differs only in refusing PostScript.
  PrinterCaps postScript, raster;
  raster.acceptsPostScript = false;
  struct Case {
    std::size_t entry;
    PrinterCaps caps;
    bool where, layoutSizeChecked, fitChecked, fitEnabled;
    ControlState printToFile;
  } cases[] = {
      {0, raster, true, true, false, false, {true, false}},       // PDF File: caps of no queue matter
      {1, raster, true, true, false, false, {true, false}},
      {2, postScript, false, true, false, false, {false, true}},  // 1,0,Proof: layout size, no fitting
      {3, postScript, false, false, true, true, {true, false}},   // a file device prints to a file
      {4, raster, false, false, true, false, {false, true}},      // no PostScript: fitting forced
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.entry);
    PrintSettings settings;
    // Proof's first entry has the flag 2 and is skipped, so 1,0,Proof is used and 0,0,Proof is a
    // duplicate.
    settings.printers = {"2,0,Proof", "1,0,Proof", "0,1,ToFile", "0,0,Proof"};
    settings.layoutSize = settings.fit2Page = false;
    PrintControlInput in = list.ControlInput(k.entry, settings, k.caps);
    const PrintControls c = UpdateControls(in);
    EXPECT_EQ(c.whereList, k.where);
    EXPECT_EQ(c.properties, !k.where);
    EXPECT_EQ(c.layoutSize.checked, k.layoutSizeChecked);
    EXPECT_EQ(c.fitToPage.checked, k.fitChecked);
    EXPECT_EQ(c.fitToPage.enabled, k.fitEnabled);
    EXPECT_EQ(c.printToFile, k.printToFile);
    // ControlInput writes the entry's flags into settings, so settings and input agree after each
    // call.
    EXPECT_EQ(settings.layoutSize, in.layoutSize);
    EXPECT_EQ(settings.fit2Page, in.fit2Page);
  }
  PrintSettings settings;
  settings.printers = {"2,0,Proof", "1,0,Proof", "0,0,Proof"};
  list.ControlInput(2, settings, postScript);
  // Looking up Proof dropped the malformed 2,0 entry and the duplicate 0,0.
  EXPECT_EQ(settings.printers, std::vector<std::string>{"1,0,Proof"});
}

// The queues of a private print service: listed below the file outputs; a
// queue whose device is a file forces "Print to file"; a stopped service
// leaves the file outputs only.
TEST(PrinterList, QueuesOfAPrivatePrintService) {
  using platform_test::PrivateCups;
  // The macro starts a local cupsd with one raw queue; a second queue is then added whose device
  // is a file.
  ASSERT_TRUE(PrivateCups::Installed()) << "cupsd or its socket backend is missing (package cups)";
  PRIVATE_CUPS_WITH_RAW_QUEUE(listener, cups);
  ASSERT_TRUE(cups.AddRawQueue("tofile", "file:///dev/null"));

  PrinterList list(platform::ListPrinters());
  const auto& names = list.Names();
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "PDF File");
  EXPECT_EQ(names[1], "Device Independent PostScript File");
  for (std::size_t i = 2; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_TRUE(names[i] == "rawq" || names[i] == "tofile");
    PrintSettings settings;
    PrintControlInput in = list.ControlInput(i, settings, PrinterCaps{});
    // printToFile is cleared so only a queue's file device can turn it on.
    in.printToFile = false;
    const PrintControls c = UpdateControls(in);
    const bool toFile = names[i] == "tofile";
    EXPECT_EQ(c.printToFile, (ControlState{toFile, !toFile}));
  }

  // Once the service stops, only the two file entries remain and type 2 falls back to the PDF
  // file.
  cups.Stop();
  PrinterList none(platform::ListPrinters());
  EXPECT_EQ(none.Names().size(), 2u);
  EXPECT_EQ(none.Initial(2), 0u);
}

}  // namespace
