// The page runner in this process, on a recording device: what the device
// is told around each page ("newpage" at /SeparationInfo changes,
// begin_pdf_page, showpage), and the PDFSupport operators the PostScript
// side works with.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "q5/core/files/FileObjects.h"
#include "q5/core/host/Interrupts.h"
#include "q5/devices/tests/RecordingDevice.h"
#include "q5/pdf/PdfPrivate.h"
#include "q5/pdf/tests/PdfPageHarness.h"
#include "q5/pdf/tests/PdfTestSupport.h"

namespace q5::pdftest {
namespace {

class PdfPagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    register_page_modules();
    procedures = pdf_procedures(Q5_STARTUP_FILE);
    ASSERT_FALSE(procedures.empty()) << "no PDF procedures in " << Q5_STARTUP_FILE;
    start_page_run(&device, procedures);
  }
  void TearDown() override { end_page_run(); }

  // Runs the file; the device's page events in order (newpage, page begun,
  // page shown).
  std::vector<std::string> run(const std::string& pdf) {
    int fd = memfd_create("q5-pdf-pages-test", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, pdf.data(), pdf.size(), 0), static_cast<ssize_t>(pdf.size()));
    device.clear();
    status = -1;
    run_framed([&] { status = pdf_run_file(fd); });
    ::close(fd);
    std::vector<std::string> events;
    for (const std::string& line : device.log())
      if (line == "devcontrol newpage" || line == "begin_pdf_page" || line.rfind("showpage", 0) == 0)
        events.push_back(line == "devcontrol newpage" ? "newpage" : line == "begin_pdf_page" ? "begin" : "show");
    return events;
  }

  std::string procedures;
  q5::testing::RecordingDevice device;
  int status = -1;
};

// Pages 1, 2 and 4 share one /SeparationInfo /Pages array, page 3 has one
// of its own: "newpage" before pages 1, 3 and 4.
TEST_F(PdfPagesTest, NewpageGoesToTheDeviceWhenTheSeparationPagesChange) {
  PDFGEN g;
  g.add("<< /Type /Catalog /Pages 2 0 R >>");
  g.add("<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R 7 0 R] /Count 4 >>");
  g.add("[4 0 R 5 0 R 7 0 R]");
  for (const char* info : {"/Pages 3 0 R", "/Pages 3 0 R", "/Pages [6 0 R]", "/Pages 3 0 R"})
    g.add(std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 8 0 R /SeparationInfo << ") +
          info + " /DeviceColorant /Black >> >>");
  g.add(PDFGEN::stream("", "0 g 10 10 20 20 re f"));
  const std::vector<std::string> events = run(g.build());
  EXPECT_EQ(status, 0);
  const std::vector<std::string> expected = {"newpage", "begin", "show", "begin", "show",
                                             "newpage", "begin", "show", "newpage", "begin", "show"};
  EXPECT_EQ(events, expected);
}

TEST_F(PdfPagesTest, PagesWithoutSeparationInfoSendNoNewpage) {
  PDFGEN g;
  g.add("<< /Type /Catalog /Pages 2 0 R >>");
  g.add("<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>");
  g.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>");
  g.add(PDFGEN::stream("", "0 g 10 10 20 20 re f"));
  const std::vector<std::string> events = run(g.build());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"begin", "show", "begin", "show"}));
}

// Ctrl+C ends the file. The reader's calls into PostScript throw the
// termination on rather than return as if the procedure had completed:
// the code after them would take a result the procedure never left (the
// page's save object from an empty stack).
TEST_F(PdfPagesTest, CtrlCEndsTheFileAtTheReadersCallsIntoPostScript) {
  struct CLEAR {
    ~CLEAR() { interrupt_flags.store(0); }
  } clear;
  interrupt_flags.fetch_or(kInterruptCtrlC);
  const std::int32_t depth = op_count();
  for (const char* call : {"save", "PDFbeginpage"}) {
    SCOPED_TRACE(call);
    bool went_on = false;
    const int ended = run_framed([&] {
      if (std::string(call) == "save")
        run_ps_operator(call);
      else
        ASSERT_TRUE(pdfsupport_call(call));
      went_on = true;
    });
    EXPECT_EQ(ended, U_terminated);
    EXPECT_FALSE(went_on);
    EXPECT_EQ(op_count(), depth);
  }
  PDFGEN g;
  g.add("<< /Type /Catalog /Pages 2 0 R >>");
  g.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  g.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>");
  g.add(PDFGEN::stream("", "0 g 10 10 20 20 re f"));
  EXPECT_EQ(run(g.build()), std::vector<std::string>{});
  EXPECT_NE(status, 0);
}

// pdfsupport_readall reads a file into strings of at most 65520 bytes.
TEST_F(PdfPagesTest, ReadallMakesPiecesOfAtMost65520Bytes) {
  struct CASE {
    std::size_t bytes;
    std::vector<std::size_t> pieces;  // one piece: a string, else an array
  };
  const CASE cases[] = {{0, {0}}, {1000, {1000}}, {65520, {65520, 0}}, {70000, {65520, 4480}}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string path = write_file("readall.bin", std::string(c.bytes, 'x'));
    run_program_text("(" + path + ") (r) file PDFSupport /pdfsupport_readall get exec /result exch def");
    OBJ* result = dict_get(roots.userdict, name_obj("result"));
    ASSERT_NE(result, nullptr);
    std::vector<std::size_t> sizes;
    if (result->objtype() == STRING) {
      sizes.push_back(result->size);
    } else {
      ASSERT_TRUE(is_array_object(result));
      for (std::int32_t i = 0; i < result->size; ++i) sizes.push_back(array_elements(*result)[i].size);
    }
    EXPECT_EQ(sizes, c.pieces);
  }
  run_program_text("(kept) PDFSupport /pdfsupport_readall get exec /result exch def");
  OBJ* kept = dict_get(roots.userdict, name_obj("result"));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->objtype(), STRING);
  EXPECT_EQ(kept->size, 4);
}

}  // namespace
}  // namespace q5::pdftest
