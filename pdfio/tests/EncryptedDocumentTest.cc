// Encrypted files made at test time by qpdf, in every kind the Standard
// security handler supports here, opened with the user and the owner
// password; their strings and streams must read as the plain original.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>

#include "pdfio/Stack.h"
#include "pdfio/StandardSecurity.h"
#include "pdfio/crypto/AES.h"
#include "pdfio/crypto/CryptState.h"
#include "pdfio/crypto/MD5.h"
#include "pdfio/crypto/RC4.h"
#include "pdfio/tests/DocumentTestSupport.h"
#include "pdfio/tests/PdfBuilder.h"

using namespace filter_test;

namespace {

// Page text that PlainFile deflates into object 4, so reading it back covers decryption followed
// by Flate decoding.
const std::string kContent = "BT /F1 24 Tf 72 700 Td (Secret page text) Tj ET\n";
// 37 bytes leave a remainder of 5 after 16-byte blocks, so AES encryption must pad and decryption
// must strip 11 bytes.
const std::string kRaw = "An unfiltered stream of 37 bytes.....";  // not a whole number of AES blocks
const std::string kMetadata = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
const std::string kTitle = "Confidential title";
const std::string kLang = "en-GB";  // a string of the root, read before the key is known
// Holds zero, high-bit and delimiter bytes, so a string read must keep every byte; it has an
// explicit length because it starts with a zero byte.
const std::string kBinary("\x00\xff\x10(\\)\x80", 7);

// Builds an unencrypted seven-object file that qpdf later encrypts; the default /ID is 32 hex
// digits, that is 16 bytes, and both /ID strings are the same.
std::string PlainFile(const std::string& id = "0123456789ABCDEF0123456789ABCDEF") {
  // compressBound gives zlib's worst-case size; compress2 lowers `size` to the bytes it actually
  // wrote, and the resize trims the buffer to that.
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
  // Whitespace inside a hex string is ignored, so these digits give the seven bytes of kBinary
  // that the Subject check expects.
  b.Obj(6, "<< /Title (" + kTitle + ") /Subject <00FF10285C298 0> >>");
  // An empty dictionary part means no filter, so the stored bytes are only encrypted and not
  // compressed.
  b.StreamObj(7, "", kRaw);
  b.Table("/Size 8 /Root 1 0 R /Info 6 0 R /ID [<" + id + "><" + id + ">]");
  return b.data;
}

// Resolves both the container and the value found, so callers can chain lookups through indirect
// references, as in Get(Get(catalog, "Pages"), "Kids").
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
  // Filled in the order Contents, Raw, Metadata, so later comparisons with qpdf cover every stream
  // the reader decoded.
  std::vector<int> streams;  // object numbers of the three streams
};

// Unlike Get, leaves the looked-up value unresolved, so the reference's object number survives; a
// direct or missing entry gives 0.
int NumberOf(PDFIO::Object from, const char* key) {
  PDFIO::Object::Resolve(from);
  PDFIO::Object out;
  from.Lookup(out, PDFIO::InternName(key));
  return out.Type() == PDFOBJ_REF ? out.RefNumber() : 0;
}

// Takes the same path as a viewer: trailer to Info for the strings, trailer to Root, then Pages
// and the first of its Kids for the page's streams.
Contents Read(PDFIO::Document* doc) {
  Contents c;
  PDFIO::Object info = Get(doc->Trailer(), "Info");
  c.title = std::string(Get(info, "Title").StringBytes());
  c.subject = std::string(Get(info, "Subject").StringBytes());
  PDFIO::Object catalog = Get(doc->Trailer(), "Root");
  c.lang = std::string(Get(catalog, "Lang").StringBytes());
  // `page` holds the Kids array itself; its first element is taken next, and Get resolves it when
  // it is passed on.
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

// The same zlib sequence as in PlainFile: a worst-case buffer, compression at level 9, then a trim
// to the real size.
std::string DeflateData(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            uLong(data.size()), 9);
  out.resize(size);
  return out;
}

// Two upper-case digits per byte, so {0x0A, 0xFF} gives "0AFF"; the three-byte buffer holds two
// digits and snprintf's terminator.
std::string Hex(std::string_view bytes) {
  std::string out;
  char two[3];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02X", c);
    out += two;
  }
  return out;
}

// The encrypting side of the Standard security handler, as much as a test
// file needs: /O and /U for an owner password and the empty user password,
// and RC4 or AES-128 encryption of one object's bytes.
class TestEncryptor {
public:
  // RC4 gets V1/R2 with a 5-byte (40-bit) key and AES gets V4/R4 with 16 bytes. /O is made first
  // because ComputeKey hashes it into the file key, and /U comes last because it is derived from
  // that key.
  TestEncryptor(bool aes, const std::string& id) : aes_(aes) {
    security_.version = aes ? 4 : 1;
    security_.revision = aes ? 4 : 2;
    security_.key_length = aes ? 16 : 5;
    // -4 sets every permission bit except the two lowest, matching the /P -4 that Dictionary
    // writes.
    security_.permissions = -4;
    security_.id = id;
    OwnerEntry("0wner");
    security_.ComputeKey(nullptr, 0, true);
    security_.ComputeU(security_.user);
    // All 16 bytes are copied whatever the key size; key_length tells the per-object key
    // derivation how many of them count.
    std::memcpy(state_.key, security_.key, 16);
    state_.key_length = security_.key_length;
    state_.method = aes ? PDFIO::kCryptAES : PDFIO::kCryptRC4;
  }

  // Writes /O and /U as 32-byte hex strings; /Length is in bits (40 or 128), while the crypt
  // filter's /Length is in bytes.
  std::string Dictionary() const {
    const std::string keys = "/O <" + Hex({reinterpret_cast<const char*>(security_.owner), 32}) + "> /U <" +
                             Hex({reinterpret_cast<const char*>(security_.user), 32}) + "> /P -4";
    if (!aes_) return "<< /Filter /Standard /V 1 /R 2 /Length 40 " + keys + " >>";
    return "<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2 /AuthEvent /DocOpen "
           "/Length 16 >> >> /StmF /StdCF /StrF /StdCF " + keys + " >>";
  }

  // Always uses generation 0, which matches every object this file builds. RC4 returns ciphertext
  // of the same length as the input.
  std::string Encrypt(int number, const std::string& plain) const {
    std::string out = plain;
    auto* bytes = reinterpret_cast<uint8_t*>(out.data());
    if (!aes_) {
      PDFIO::RC4 rc4;
      rc4.SetObjectKey(uint32_t(number), 0, state_);
      rc4.Crypt(bytes, bytes + out.size());
      return out;
    }
    uint8_t key[16];
    // The per-object key is derived from the file key together with the object number and
    // generation, so each object is encrypted differently.
    PDFIO::ComputeObjectKey(key, uint32_t(number), 0, state_, true);
    PDFIO::AES_CTX context;
    PDFIO::aes_set_encrypt_key(key, 16, &context);
    // Padding is always 1 to 16 bytes, each holding the pad length: 37 bytes get 11 bytes of value
    // 11, and 32 bytes get a whole extra block of 16s.
    const std::size_t pad = 16 - plain.size() % 16;
    out.append(pad, char(pad));
    std::string iv(16, '\0');
    // A fixed IV derived from the object number makes each run's file byte for byte the same; for
    // object 4 it begins with 124, then 131.
    for (int i = 0; i < 16; ++i) iv[i] = char(number * 31 + i * 7);
    // The IV leads the output and each ciphertext block becomes the chain value for the next
    // (CBC), so 37 plain bytes give 16 + 48 = 64 bytes.
    std::string result = iv;
    uint8_t chain[16];
    std::memcpy(chain, iv.data(), 16);
    for (std::size_t at = 0; at < out.size(); at += 16) {
      uint8_t block[16];
      for (int i = 0; i < 16; ++i) block[i] = uint8_t(out[at + i]) ^ chain[i];
      PDFIO::aes_encrypt_block(&context, block, chain);
      result.append(reinterpret_cast<const char*>(chain), 16);
    }
    return result;
  }

private:
  // /O: the user password's padding encrypted with a key from the owner's.
  void OwnerEntry(const std::string& owner) {
    uint8_t padded[32], digest[16];
    const std::size_t n = std::min<std::size_t>(owner.size(), 32);
    std::memcpy(padded, owner.data(), n);
    std::memcpy(padded + n, PDFIO::StandardSecurity::kPadding, 32 - n);
    PDFIO::MD5Context md5;
    PDFIO::MD5Init(&md5);
    PDFIO::MD5Update(&md5, padded, 32);
    PDFIO::MD5Final(digest, &md5);
    const int length = security_.key_length;
    // Only revisions 3 and up rehash the digest 50 times over its first key_length bytes; revision
    // 2 uses the first MD5 result as it is.
    for (int round = 0; security_.revision >= 3 && round < 50; ++round) {
      PDFIO::MD5Init(&md5);
      PDFIO::MD5Update(&md5, digest, std::size_t(length));
      PDFIO::MD5Final(digest, &md5);
    }
    // With an empty user password the padded user password is kPadding itself, so that is what
    // gets encrypted into /O.
    std::memcpy(security_.owner, PDFIO::StandardSecurity::kPadding, 32);
    // Revision 2 makes one RC4 pass. Revision 3 and up make 20 passes, each keyed by the digest
    // XORed with the pass number.
    for (int round = 0; round < (security_.revision >= 3 ? 20 : 1); ++round) {
      uint8_t key[16];
      for (int i = 0; i < length; ++i) key[i] = digest[i] ^ uint8_t(round);
      PDFIO::RC4 rc4;
      rc4.SetKey(key, std::size_t(length));
      rc4.Crypt(security_.owner, security_.owner + 32);
    }
  }

  bool aes_;
  // Holds /O, /U and the file key that the constructor derives.
  PDFIO::StandardSecurity security_;
  // Carries the file key, its length and the method that Encrypt uses for each object.
  PDFIO::CryptState state_;
};

const std::string kCatalogNote = "A string of the catalog, kept in an object stream";

// An encrypted file whose catalog, page tree and page lie in an object
// stream (qpdf never writes one so): the stream is decrypted as a whole,
// its objects' strings are not encrypted again.
std::string CatalogInObjectStream(bool aes, bool deflate) {
  // The same digits go into the trailer as hex text, while the encryptor is given their 16 raw
  // bytes, as a reader would see them.
  const std::string id = "0123456789ABCDEF0123456789ABCDEF";
  std::string idBytes;
  for (std::size_t i = 0; i < id.size(); i += 2) idBytes += char(std::stoi(id.substr(i, 2), nullptr, 16));
  TestEncryptor crypt(aes, idBytes);
  // Version 1.5 is needed for cross-reference and object streams.
  pdfio_test::PdfBuilder b("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
  // Filtering comes before encryption, so a reader must decrypt first and inflate second.
  const std::string content = crypt.Encrypt(4, deflate ? DeflateData(kContent) : kContent);
  b.StreamObj(4, deflate ? "/Filter /FlateDecode" : "", content);
  b.Obj(5, "<< /Title <" + Hex(crypt.Encrypt(5, kTitle)) + "> >>");
  // The encryption dictionary is written in the clear, because a reader needs it before it has a
  // key.
  b.Obj(6, crypt.Dictionary());
  // These strings stay plain text, because the whole object stream is encrypted once and its
  // objects are not encrypted again.
  const std::vector<std::pair<int, std::string>> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /Lang (" + kLang + ") /Note (" + kCatalogNote + ") >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"}};
  // The header holds "number offset" pairs, each offset counted from the first object's start,
  // e.g. "1 0 2 <length of object 1's text + 1> ..."; /First is the header's length.
  std::string head, body;
  for (auto& [n, text] : objects) {
    head += std::to_string(n) + " " + std::to_string(body.size()) + " ";
    body += text + "\n";
  }
  const std::string data = deflate ? DeflateData(head + body) : head + body;
  b.StreamObj(10, "/Type /ObjStm /N 3 /First " + std::to_string(head.size()) + (deflate ? " /Filter /FlateDecode" : ""),
              crypt.Encrypt(10, data));
  // The byte offset at which the builder placed object n, for type 1 entries.
  auto at = [&](int n) { return static_cast<std::uint32_t>(b.OffsetOf(n)); };
  // Object 0 is the free-list head with generation 65535; type 2 entries give the object stream 10
  // and the index inside it; type 1 entries give file offsets.
  b.XrefStream(11,
               {{0, {0, 0, 65535}}, {1, {2, 10, 0}}, {2, {2, 10, 1}}, {3, {2, 10, 2}}, {4, {1, at(4), 0}},
                {5, {1, at(5), 0}}, {6, {1, at(6), 0}}, {10, {1, at(10), 0}}},
               "/Size 11 /Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID [<" + id + "><" + id + ">]");
  return b.data;
}

// The value of `/key (...)` in qpdf's rendering of an object.
std::string QpdfStringOf(const std::string& path, int number, const std::string& key) {
  const auto out = platform::MakeTempFile("qpdf", ".txt");
  // No password is passed, which works here because the file's user password is empty; qpdf's
  // errors are discarded.
  RunCommand("qpdf --show-object=" + std::to_string(number) + " '" + path + "' > '" + out.string() + "' 2>/dev/null");
  const Bytes text = ReadFile(out);
  std::smatch match;
  const std::string shown(text.begin(), text.end());
  if (!std::regex_search(shown, match, std::regex("/" + key + " \\(([^)]*)\\)"))) return "(not shown: " + shown + ")";
  return match[1];
}

}  // namespace

// The catalog in an encrypted object stream: the root can only be read once
// the file key is known.
TEST(EncryptedDocument, CatalogInAnEncryptedObjectStream) {
  // Without qpdf the test returns early and counts as passed instead of skipped.
  if (!HaveTool("qpdf", "qpdf")) return;
  for (const bool aes : {false, true}) {
    for (const bool deflate : {false, true}) {
      const std::string what = std::string(aes ? "AES-128" : "RC4 40-bit") + (deflate ? ", deflated" : ", unfiltered");
      const std::string path = WriteTemp(CatalogInObjectStream(aes, deflate));
      // qpdf, the independent reader, takes the file as it is written.
      const auto report = platform::MakeTempFile("check", ".txt");
      // qpdf's exit status decides; its report is kept only to explain a failure.
      const bool checked = RunCommand("qpdf --check '" + path + "' > '" + report.string() + "' 2>&1");
      const Bytes said = ReadFile(report);
      ASSERT_TRUE(checked) << what << ": qpdf --check says " << std::string(said.begin(), said.end());
      // The same file with a startxref that leads nowhere is rebuilt from a
      // scan: the object stream is indexed once the key is known.
      std::string damaged = CatalogInObjectStream(aes, deflate);
      // Replacing everything from the last startxref with an offset of 0 leaves no usable
      // cross-reference, so the reader has to rebuild it by scanning.
      damaged.replace(damaged.rfind("startxref"), std::string::npos, "startxref\n0\n%%EOF\n");
      const std::string rebuilt = WriteTemp(damaged);
      // The intact file is opened with no password and with the empty one; the damaged copy is
      // opened with no password.
      for (const auto& [file, password] : {std::pair{path, static_cast<const char*>(nullptr)}, std::pair{path, ""},
                                           std::pair{rebuilt, static_cast<const char*>(nullptr)}}) {
        DocumentPtr doc;
        // The structured bindings are copied into new names in the capture list, since C++17
        // lambdas cannot capture them directly.
        ASSERT_EQ(ErrorOf([&, &f = file, p = password] { doc = OpenDocument(f, p); }), 0) << what;
        EXPECT_EQ(doc->reconstructed, file == rebuilt) << what;
        ASSERT_EQ(doc->root.Type(), PDFOBJ_DICT) << what;
        // Compared with qpdf's view of the intact file, so all three opens must agree with that
        // one reading.
        EXPECT_EQ(std::string(Get(doc->root, "Lang").StringBytes()), QpdfStringOf(path, 1, "Lang")) << what;
        EXPECT_EQ(std::string(Get(doc->root, "Note").StringBytes()), QpdfStringOf(path, 1, "Note")) << what;
        EXPECT_EQ(std::string(Get(doc->root, "Note").StringBytes()), kCatalogNote) << what;
        EXPECT_EQ(std::string(Get(Get(doc->Trailer(), "Info"), "Title").StringBytes()), kTitle) << what;
        PDFIO::Object count;
        // As this test uses it, asking for page INT32_MAX gives the page count, which must be 1.
        doc->GetPage(count, INT32_MAX);
        EXPECT_EQ(count.GetInt(), 1) << what;
        EXPECT_EQ(StreamData(doc.get(), 4), kContent) << what;
        EXPECT_EQ(StreamData(doc.get(), 4), QpdfStreamData(path, 4)) << what;
        // Clears the shared stack before the next document is opened.
        PDFIO::ClearStack();
      }
    }
  }
}

TEST(EncryptedDocument, QpdfEncryptedFilesOpenWithUserAndOwnerPasswords) {
  if (!HaveTool("qpdf", "qpdf")) return;
  const std::string plain = WriteTemp(PlainFile());
  // RC4 40-bit and 128-bit, V4 with RC4, and AES-128, two of them with cleartext metadata, which
  // leaves the metadata stream unencrypted.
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
      // qpdf needs --allow-weak-crypto to write the RC4 kinds; the arguments after the owner
      // password choose the key length and method.
      ASSERT_TRUE(RunCommand("qpdf --allow-weak-crypto --encrypt '" + user + "' 0wner " + kind + " -- '" + plain +
                             "' '" + path + "'"))
          << what;
      // With an empty user password the first open uses "", so each file is read once with the
      // user password and once with the owner's.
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
          // Objects are addressed by number with generation 0, which is how PlainFile writes them.
          PDFIO::Object ref = PDFIO::Object::Ref(number, 0, doc.get());
          EXPECT_EQ(ReadText(PDFIO::Object::OpenStream(ref, 1)), QpdfStreamData(path, number, "0wner"))
              << what << " object " << number;
        }
        PDFIO::ClearStack();
      }
      // With an empty user password any open succeeds, so refusals are checked only for "Us3r",
      // both with a wrong password and with none.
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
  // 72 and 16 hex digits, that is 36 and 8 bytes, unlike the usual 16.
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
    // --object-streams=generate makes qpdf write a cross-reference stream, which is what this test
    // needs.
    ASSERT_TRUE(RunCommand("qpdf --allow-weak-crypto --object-streams=generate --encrypt '' 0wner " +
                           std::string(kind) + " -- '" + plain + "' '" + path + "'"))
        << kind;
    // The newest section's stream: the object at the offset startxref names.
    const std::string bytes = ReadText(PDFIO::Stream::OpenFile(path.c_str(), 0));
    const std::size_t startxref = bytes.rfind("startxref");
    ASSERT_NE(startxref, std::string::npos) << kind;
    // "startxref" is nine characters and one line break follows; the offset read there points at
    // "N 0 obj", whose leading number is the stream's object number.
    const int number = std::stoi(bytes.substr(std::stoul(bytes.substr(startxref + 10))));
    DocumentPtr doc;
    ASSERT_EQ(ErrorOf([&] { doc = OpenDocument(path, ""); }), 0) << kind;
    std::string ours;
    ASSERT_EQ(ErrorOf([&] { ours = StreamData(doc.get(), number); }), 0) << kind;
    EXPECT_EQ(ours, QpdfStreamData(path, number, "0wner")) << kind;
    // Rules out a pass in which both readers give empty data.
    EXPECT_FALSE(ours.empty()) << kind;
    PDFIO::ClearStack();
  }
}

TEST(EncryptedDocument, BadEncryptionDictionaries) {
  // Each dictionary is opened without a password. The entries with 32-byte /O and /U get past the
  // shape checks and fail only when no password fits; one-byte /O and /U are refused before that.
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
    // A 16-byte /ID, so only the /Encrypt dictionary changes from case to case.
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
    // Object numbers run from 1 to size-1. Objects that fail to read as streams are skipped, and
    // more than five must be compared.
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
  // Needs both tools: Ghostscript writes the file and qpdf checks the decoded data.
  if (!HaveTool("gs", "ghostscript") || !HaveTool("qpdf", "qpdf")) return;
  const auto path = platform::MakeTempFile("gs", ".pdf").string();
  ASSERT_TRUE(RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dEncryptionR=3 -dKeyLength=40 "
                         "-sOwnerPassword=0wner -sUserPassword=Us3r -sOutputFile='" + path +
                         "' -c '/Helvetica findfont 20 scalefont setfont 72 700 moveto (Revision three) show "
                         "showpage' >/dev/null 2>&1"));
  for (const char* password : {"Us3r", "0wner"}) {
    DocumentPtr doc;
    ASSERT_EQ(ErrorOf([&] { doc = OpenDocument(path, password); }), 0) << password;
    // Five bytes is the 40-bit key, even though revision 3 applies 50 MD5 rounds.
    EXPECT_EQ(doc->stringCrypt.key_length, 5);
    PDFIO::Object page = Get(Get(Get(doc->Trailer(), "Root"), "Pages"), "Kids"), first;
    page.GetAt(first, 0);
    const int number = NumberOf(first, "Contents");
    PDFIO::Object contents = Get(first, "Contents");
    const std::string ours = ReadText(PDFIO::Object::OpenStream(contents, 1));
    // A Tj operator shows the stream was both decrypted and inflated; checking the size alone
    // would not show that.
    EXPECT_NE(ours.find("Tj"), std::string::npos) << "decoded page content expected, got " << ours.size() << " bytes";
    EXPECT_EQ(ours, QpdfStreamData(path, number, "0wner"));
    PDFIO::ClearStack();
  }
  // A wrong password fails with the same error as a missing one.
  EXPECT_EQ(ErrorOf([&] { OpenDocument(path, "wrong"); }), PDFIO_ERR_INVALID);
}
