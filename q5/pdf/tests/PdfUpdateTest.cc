// The PDF writer's update ("/spdf") over an input the reader opened: the
// update's numbers, offsets, /Prev and /Root come from the reader, and the
// update appended to the input unchanged is a sound PDF.
#include <unistd.h>

#include "q5/devices/pdfwriter/PdfFile.h"
#include "q5/pdf/tests/PdfTestSupport.h"

namespace q5::pdftest {
namespace {

// The sample document rewritten by qpdf with object streams and a
// cross-reference stream (and, with `encrypt`, the Standard handler).
std::string qpdf_made(const std::string& name, bool encrypt) {
  const std::string plain = write_file(name + "-in.pdf", sample_document().build());
  const std::string out = (temp_dir() / (name + ".pdf")).string();
  std::string args =
      encrypt ? "--allow-weak-crypto --encrypt '' owner 128 --use-aes=y -- " : "--object-streams=generate ";
  int status = 0;
  run_command("qpdf " + args + quote(plain) + " " + quote(out) + " 2>&1", &status);
  EXPECT_TRUE(status == 0 || status == 3) << args;
  return out;
}

TEST(PdfUpdate, AnUpdateAppendedToItsInputPassesQpdf) {
  REQUIRE_QPDF();
  const std::string input = qpdf_made("update-base", false);
  const std::string text = read_file(input);
  OPENED f(input);
  ASSERT_EQ(f.status, 0);
  ASSERT_TRUE(pdf_update_base_hook) << "the reader installs the writer's hook";
  PDF_UPDATE_BASE base;
  ASSERT_EQ(pdf_update_base_hook(&base), 1);
  EXPECT_EQ(base.length, static_cast<std::int64_t>(text.size()));
  std::string trailer;
  ASSERT_TRUE(qpdf("--show-object=trailer " + quote(input), &trailer));
  const std::string root = "/Root " + std::to_string(base.root) + " 0 R";
  EXPECT_NE(trailer.find(root), std::string::npos) << trailer;
  auto temp = create_temp_output(temp_dir());
  ASSERT_TRUE(temp);
  PDFFILE file;
  ASSERT_TRUE(file.open(*temp, &base));
  EXPECT_EQ(file.first_number(), base.size);
  PDFOBJ* docinfo = file.new_object();
  PDFOBJ* info = file.new_object();
  info->put("<</PageSize[612 792 ]\r\n/BBox[0 0 0 0 ]\r\n>>\r\n");
  docinfo->put("<</Pages[ " + std::to_string(info->objnum) + " 0 R 1 (S)]\r\n/Count 1\r\n>>\r\n");
  // The objects belong to the file, which lets them go when it closes.
  const std::string info_number = std::to_string(info->objnum), docinfo_number = std::to_string(docinfo->objnum);
  const std::filesystem::path pdu = temp_dir() / "update-base.pdu";
  file.close_catalog("/WQ5DocInfo " + docinfo_number + " 0 R\r\n", pdu);
  const std::string update = read_file(pdu.string());
  EXPECT_EQ(update.find("%PDF"), std::string::npos) << "an update has no header";
  EXPECT_NE(update.find("/Index[" + std::to_string(base.size) + " 2]"), std::string::npos) << update;
  EXPECT_NE(update.find("/Prev " + std::to_string(base.prev) + "\r\n"), std::string::npos);
  EXPECT_NE(update.find(root), std::string::npos);
  const std::string merged = write_file("update-merged.pdf", text + update);
  std::string out;
  int status = 0;
  out = run_command("qpdf --check " + quote(merged) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
  // The new objects are found where the update put them, past the input.
  std::string shown;
  ASSERT_TRUE(qpdf("--show-object=trailer " + quote(merged), &shown));
  EXPECT_NE(shown.find("/WQ5DocInfo " + docinfo_number + " 0 R"), std::string::npos) << shown;
  ASSERT_TRUE(qpdf("--show-object=" + info_number + " " + quote(merged), &shown));
  EXPECT_NE(shown.find("/PageSize [ 612 792 ]"), std::string::npos) << shown;
  out = run_command("qpdf --show-xref " + quote(merged), &status);
  EXPECT_NE(out.find(info_number + "/0: uncompressed; offset = "), std::string::npos) << out;
  const std::size_t at = out.find(info_number + "/0: uncompressed; offset = ");
  EXPECT_GT(std::stoll(out.substr(out.find("= ", at) + 2)), static_cast<std::int64_t>(text.size()));
}

TEST(PdfUpdate, EncryptedInputAndNoInputAreRefused) {
  REQUIRE_QPDF();
  PDF_UPDATE_BASE base;
  pdfload::fresh_reader_interpreter();
  EXPECT_EQ(pdf_update_base_hook(&base), 0);
  OPENED f(qpdf_made("update-encrypted", true));
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(pdf_update_base_hook(&base), -1);
}

}  // namespace
}  // namespace q5::pdftest
