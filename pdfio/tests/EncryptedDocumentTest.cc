// Encrypted files made at test time by qpdf, in every kind the Standard
// security handler supports here, opened with the user and the owner
// password; their strings and streams must read as the plain original.
#include <gtest/gtest.h>
#include <zlib.h>

#include "pdfio/Stack.h"
#include "pdfio/tests/DocumentTestSupport.h"
#include "pdfio/tests/PdfBuilder.h"

using namespace filter_test;

namespace {

const std::string kContent = "BT /F1 24 Tf 72 700 Td (Secret page text) Tj ET\n";
const std::string kRaw = "An unfiltered stream of 37 bytes.....";  // not a whole number of AES blocks
const std::string kMetadata = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
const std::string kTitle = "Confidential title";
const std::string kLang = "en-GB";  // a string of the root, read before the key is known
const std::string kBinary("\x00\xff\x10(\\)\x80", 7);

std::string PlainFile(const std::string& id = "0123456789ABCDEF0123456789ABCDEF") {
  uLongf size = compressBound(uLong(kContent.size()));
  std::string deflated(size, '\0');
  compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(kContent.data()),
            uLong(kContent.size()), 9);
  deflated.resize(size);
  pdfio_test::PdfBuilder b;
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R /Lang (" + kLang + ") >>");
  b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Raw 7 0 R >>");
  b.StreamObj(4, "/Filter /FlateDecode", deflated);
  b.StreamObj(5, "/Type /Metadata /Subtype /XML", kMetadata);
  b.Obj(6, "<< /Title (" + kTitle + ") /Subject <00FF10285C298 0> >>");
  b.StreamObj(7, "", kRaw);
  b.Table("/Size 8 /Root 1 0 R /Info 6 0 R /ID [<" + id + "><" + id + ">]");
  return b.data;
}

PDFIO::Object Get(PDFIO::Object from, const char* key) {
  PDFIO::Object::Resolve(from);
  PDFIO::Object out;
  from.Lookup(out, PDFIO::InternName(key));
  PDFIO::Object::Resolve(out);
  return out;
}

// The things a reader takes from the file, decrypted.
struct Contents {
  std::string title, subject, content, raw, metadata, lang;
  std::vector<int> streams;  // object numbers of the three streams
};

int NumberOf(PDFIO::Object from, const char* key) {
  PDFIO::Object::Resolve(from);
  PDFIO::Object out;
  from.Lookup(out, PDFIO::InternName(key));
  return out.Type() == PDFOBJ_REF ? out.RefNumber() : 0;
}

Contents Read(PDFIO::Document* doc) {
  Contents c;
  PDFIO::Object info = Get(doc->Trailer(), "Info");
  c.title = std::string(Get(info, "Title").StringBytes());
  c.subject = std::string(Get(info, "Subject").StringBytes());
  PDFIO::Object catalog = Get(doc->Trailer(), "Root");
  c.lang = std::string(Get(catalog, "Lang").StringBytes());
  PDFIO::Object page = Get(Get(catalog, "Pages"), "Kids");
  PDFIO::Object first;
  page.GetAt(first, 0);
  PDFIO::Object contents = Get(first, "Contents"), raw = Get(first, "Raw"), metadata = Get(catalog, "Metadata");
  c.content = ReadText(PDFIO::Object::OpenStream(contents, 1));
  c.raw = ReadText(PDFIO::Object::OpenStream(raw, 1));
  c.metadata = ReadText(PDFIO::Object::OpenStream(metadata, 1));
  c.streams = {NumberOf(first, "Contents"), NumberOf(first, "Raw"), NumberOf(catalog, "Metadata")};
  return c;
}

}  // namespace

TEST(EncryptedDocument, QpdfEncryptedFilesOpenWithUserAndOwnerPasswords) {
  if (!HaveTool("qpdf", "qpdf")) return;
  const std::string plain = WriteTemp(PlainFile());
  const char* kinds[] = {
      "40",
      "128",
      "128 --force-V4",
      "128 --force-V4 --cleartext-metadata",
      "128 --use-aes=y",
      "128 --use-aes=y --cleartext-metadata",
  };
  for (const char* kind : kinds) {
    for (const std::string user : {"", "Us3r"}) {
      const std::string what = std::string(kind) + ", user password '" + user + "'";
      const auto path = platform::MakeTempFile("enc", ".pdf").string();
      ASSERT_TRUE(RunCommand("qpdf --allow-weak-crypto --encrypt '" + user + "' 0wner " + kind + " -- '" + plain +
                             "' '" + path + "'"))
          << what;
      for (const std::string& password : {user, std::string("0wner")}) {
        DocumentPtr doc;
        ASSERT_EQ(ErrorOf([&] { doc = OpenDocument(path, password.c_str()); }), 0) << what << " with " << password;
        ASSERT_TRUE(doc);
        Contents c;
        ASSERT_EQ(ErrorOf([&] { c = Read(doc.get()); }), 0) << what;
        EXPECT_EQ(c.title, kTitle) << what;
        EXPECT_EQ(c.lang, kLang) << what;
        EXPECT_EQ(std::string(Get(doc->root, "Lang").StringBytes()), kLang) << what;
        EXPECT_EQ(c.subject, kBinary) << what;
        EXPECT_EQ(c.content, kContent) << what;
        EXPECT_EQ(c.raw, kRaw) << what;
        EXPECT_EQ(c.metadata, kMetadata) << what;
        // qpdf, given the owner password, agrees on the stream data.
        for (int number : c.streams) {
          PDFIO::Object ref = PDFIO::Object::Ref(number, 0, doc.get());
          EXPECT_EQ(ReadText(PDFIO::Object::OpenStream(ref, 1)), QpdfStreamData(path, number, "0wner"))
              << what << " object " << number;
        }
        PDFIO::ClearStack();
      }
      if (!user.empty()) {
        EXPECT_EQ(ErrorOf([&] { OpenDocument(path, "wrong"); }), PDFIO_ERR_INVALID) << what;
        EXPECT_EQ(ErrorOf([&] { OpenDocument(path); }), PDFIO_ERR_INVALID) << what;
      }
    }
  }
}

// The file key hashes the whole first /ID string, whatever its length, as
// qpdf does when it encrypts a file whose identifier it keeps: 36 bytes and
// 8 bytes here (work files carry 16).
TEST(EncryptedDocument, IdentifiersOfAnyLength) {
  if (!HaveTool("qpdf", "qpdf")) return;
  for (const std::string id : {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20212223",
                               "0011223344556677"}) {
    const std::string plain = WriteTemp(PlainFile(id));
    for (const char* kind : {"40", "128 --use-aes=y"}) {
      const std::string what = std::string(kind) + ", /ID of " + std::to_string(id.size() / 2) + " bytes";
      const auto path = platform::MakeTempFile("enc", ".pdf").string();
      ASSERT_TRUE(RunCommand("qpdf --allow-weak-crypto --encrypt '' 0wner " + std::string(kind) + " -- '" + plain +
                             "' '" + path + "'"))
          << what;
      DocumentPtr doc;
      ASSERT_EQ(ErrorOf([&] { doc = OpenDocument(path, ""); }), 0) << what;
      ASSERT_TRUE(doc);
      Contents c;
      ASSERT_EQ(ErrorOf([&] { c = Read(doc.get()); }), 0) << what;
      EXPECT_EQ(c.title, kTitle) << what;
      EXPECT_EQ(c.content, kContent) << what;
      PDFIO::ClearStack();
    }
  }
}

// Cross-reference streams are never encrypted: decoding one of an
// encrypted file gives its entries, as qpdf decodes them.
TEST(EncryptedDocument, CrossReferenceStreamsAreNotDecrypted) {
  if (!HaveTool("qpdf", "qpdf")) return;
  const std::string plain = WriteTemp(PlainFile());
  for (const char* kind : {"40", "128 --use-aes=y"}) {
    const auto path = platform::MakeTempFile("enc", ".pdf").string();
    ASSERT_TRUE(RunCommand("qpdf --allow-weak-crypto --object-streams=generate --encrypt '' 0wner " +
                           std::string(kind) + " -- '" + plain + "' '" + path + "'"))
        << kind;
    // The newest section's stream: the object at the offset startxref names.
    const std::string bytes = ReadText(PDFIO::Stream::OpenFile(path.c_str(), 0));
    const std::size_t startxref = bytes.rfind("startxref");
    ASSERT_NE(startxref, std::string::npos) << kind;
    const int number = std::stoi(bytes.substr(std::stoul(bytes.substr(startxref + 10))));
    DocumentPtr doc;
    ASSERT_EQ(ErrorOf([&] { doc = OpenDocument(path, ""); }), 0) << kind;
    std::string ours;
    ASSERT_EQ(ErrorOf([&] { ours = StreamData(doc.get(), number); }), 0) << kind;
    EXPECT_EQ(ours, QpdfStreamData(path, number, "0wner")) << kind;
    EXPECT_FALSE(ours.empty()) << kind;
    PDFIO::ClearStack();
  }
}

TEST(EncryptedDocument, BadEncryptionDictionaries) {
  const struct { std::string encrypt; int error; } cases[] = {
      {"<< /Filter /Other /V 1 /R 2 >>", PDFIO_ERR_INVALID},
      {"<< /V 1 /R 2 >>", PDFIO_ERR_UNSUPPORTED},
      {"<< /Filter (Standard) /V 1 /R 2 >>", PDFIO_ERR_TYPE},
      {"<< /Filter /Standard /V 3 /R 2 >>", PDFIO_ERR_INVALID},
      {"<< /Filter /Standard /V 5 /R 6 >>", PDFIO_ERR_INVALID},
      {"<< /Filter /Standard /V 2 /R 3 /Length 256 >>", PDFIO_ERR_INVALID},
      {"<< /Filter /Standard /V 2 /R 3 /Length 44 >>", PDFIO_ERR_INVALID},
      {"<< /Filter /Standard /V 2 /R 3 /Length 0 >>", PDFIO_ERR_INVALID},
      {"<< /Filter /Standard /V 2 /R 5 >>", PDFIO_ERR_INVALID},
      {"<< /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P 0 >>", PDFIO_ERR_INVALID},
      {"<< /Filter /Standard /V 1 /R 2 /U <00> /P 0 >>", PDFIO_ERR_UNSUPPORTED},
      {"<< /Filter /Standard /V 1 /R 2 /O (" + std::string(32, 'o') + ") /U (" + std::string(32, 'u') +
           ") /P 0 >>",
       PDFIO_ERR_INVALID},  // no password fits
      {"<< /Filter /Standard /V 1 /R 2 /O (" + std::string(32, 'o') + ") /U (" + std::string(32, 'u') +
           ") /P 1.5 >>",
       PDFIO_ERR_TYPE},
      {"<< /Filter /Standard /V 1 /R 2 /O (" + std::string(32, 'o') + ") /U (" + std::string(32, 'u') +
           ") /P 4294967292 >>",
       PDFIO_ERR_INVALID},  // unsigned /P is read, but no password fits
      // Identity crypt filters: nothing is encrypted, so no password is needed.
      {"<< /Filter /Standard /V 4 /R 4 /Length 128 /O (" + std::string(32, 'o') + ") /U (" + std::string(32, 'u') +
           ") /P 0 /StmF /Identity /StrF /Identity >>",
       0},
  };
  for (const auto& c : cases) {
    pdfio_test::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.Obj(3, c.encrypt);
    b.Table("/Size 4 /Root 1 0 R /Encrypt 3 0 R /ID [<00112233445566778899AABBCCDDEEFF><00112233445566778899AABBCCDDEEFF>]");
    const std::string path = WriteTemp(b.data);
    EXPECT_EQ(ErrorOf([&] { OpenDocument(path); }), c.error) << c.encrypt;
    PDFIO::ClearStack();
  }
}

TEST(EncryptedDocument, CorpusFiles) {
  const auto corpus = CorpusFolder();
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or put it in ../shared/corpus";
  if (!HaveTool("qpdf", "qpdf")) return;
  for (const char* name : {"qpdf-V4.pdf", "qpdf-V4-aes.pdf"}) {
    const std::string path = (corpus / name).string();
    DocumentPtr doc;
    ASSERT_EQ(ErrorOf([&] { doc = OpenDocument(path); }), 0) << name;
    int compared = 0;
    for (int number = 1; number < doc->size; ++number) {
      std::string ours;
      if (ErrorOf([&] { ours = StreamData(doc.get(), number); }) != 0) continue;  // not a stream
      EXPECT_EQ(ours, QpdfStreamData(path, number)) << name << " object " << number;
      ++compared;
    }
    EXPECT_GT(compared, 5) << name;
    PDFIO::ClearStack();
  }
  // qpdf refuses this one without its password too.
  EXPECT_EQ(ErrorOf([&] { OpenDocument(corpus / "qpdf-encrypted-40-bit-R3.pdf"); }), PDFIO_ERR_INVALID);
}

// 40-bit keys with revision 3 (50 rounds of MD5 over 5 bytes), which qpdf
// does not write but Ghostscript does.
TEST(EncryptedDocument, GhostscriptRevision3With40BitKey) {
  if (!HaveTool("gs", "ghostscript") || !HaveTool("qpdf", "qpdf")) return;
  const auto path = platform::MakeTempFile("gs", ".pdf").string();
  ASSERT_TRUE(RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dEncryptionR=3 -dKeyLength=40 "
                         "-sOwnerPassword=0wner -sUserPassword=Us3r -sOutputFile='" + path +
                         "' -c '/Helvetica findfont 20 scalefont setfont 72 700 moveto (Revision three) show "
                         "showpage' >/dev/null 2>&1"));
  for (const char* password : {"Us3r", "0wner"}) {
    DocumentPtr doc;
    ASSERT_EQ(ErrorOf([&] { doc = OpenDocument(path, password); }), 0) << password;
    EXPECT_EQ(doc->stringCrypt.key_length, 5);
    PDFIO::Object page = Get(Get(Get(doc->Trailer(), "Root"), "Pages"), "Kids"), first;
    page.GetAt(first, 0);
    const int number = NumberOf(first, "Contents");
    PDFIO::Object contents = Get(first, "Contents");
    const std::string ours = ReadText(PDFIO::Object::OpenStream(contents, 1));
    EXPECT_NE(ours.find("Tj"), std::string::npos) << "decoded page content expected, got " << ours.size() << " bytes";
    EXPECT_EQ(ours, QpdfStreamData(path, number, "0wner"));
    PDFIO::ClearStack();
  }
  EXPECT_EQ(ErrorOf([&] { OpenDocument(path, "wrong"); }), PDFIO_ERR_INVALID);
}
