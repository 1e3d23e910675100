// The Standard security handler: files qpdf encrypts, opened with the empty,
// the user and the owner password, read like qpdf decrypts them; the
// password switches; the decryption of strings and streams at their edges.
#include <array>

#include "pdfio/crypto/AES.h"
#include "pdfio/crypto/CryptState.h"
#include "q5/core/files/StringStreams.h"
#include "q5/pdf/tests/PdfTestSupport.h"

namespace q5::pdftest {
namespace {

// The static local writes the sample document to disk only on the first call, so every test after
// that encrypts the same source file.
std::string security_sample_path() {
  static std::string path = write_file("sec-sample.pdf", sample_document().build());
  return path;
}

// What `qpdf --password=<owner>` shows of every object: its text and, for
// streams qpdf decodes, the filtered data.
struct QPDF_VIEW {
  // Holds the text qpdf shows for each object, keyed by object number.
  std::map<std::int32_t, std::string> objects;
  // Holds an entry only for objects whose filtered-data run of qpdf reported success.
  std::map<std::int32_t, std::string> filtered;
};

// Runs qpdf twice for each requested number, first to show the object and then for its filtered
// stream data, all with the owner password. The returned view is what the reader's output is
// compared against.
QPDF_VIEW qpdf_view(const std::string& path, const std::string& owner, const std::vector<std::int32_t>& numbers) {
  std::string pass = "--password=" + quote(owner) + " ";
  QPDF_VIEW v;
  for (std::int32_t n : numbers) {
    std::string arg = pass + "--show-object=" + std::to_string(n) + " ";
    // operator[] creates the entry before qpdf runs, so every requested number ends up in objects
    // even when this call fails.
    qpdf(arg + quote(path), &v.objects[n]);
    std::string data;
    if (qpdf(arg + "--filtered-stream-data " + quote(path), &data)) v.filtered[n] = data;
  }
  return v;
}

// Compares the reader's canonical text of every object qpdf showed with qpdf's text. Stream data
// is compared only when the reader sees a stream and qpdf gave filtered data.
void expect_decrypted_like(OPENED& f, const QPDF_VIEW& v, const std::string& what) {
  int streams = 0;
  for (const auto& [n, text] : v.objects) {
    EXPECT_EQ(f.object(n), canon_of_text(text)) << what << " object " << n;
    if (!f.is_stream(n) || !v.filtered.count(n)) continue;
    ++streams;
    EXPECT_EQ(f.stream(n), v.filtered.at(n)) << what << " stream " << n;
  }
  // Without this check, a file whose streams were all skipped would pass while testing only object
  // text.
  EXPECT_GT(streams, 0) << what;
}

void expect_decrypted_like_qpdf(OPENED& f, const std::string& path, const std::string& owner, const std::string& what) {
  // The reader's list of in-use objects decides which objects qpdf is asked about.
  expect_decrypted_like(f, qpdf_view(path, owner, f.reader.in_use_objects()), what);
}

// Encrypts the sample with qpdf for each cipher, then opens every result with the owner password
// and with either the empty or the user password. Each opening must read the same decrypted
// objects that qpdf shows.
TEST(PdfSecurityQpdf, EncryptedFilesReadAsQpdfDecryptsThem) {
  REQUIRE_QPDF();
  struct CASE {
    const char* name;
    const char* options;  // between "--encrypt U O" and "--"
    const char* layout;
  };
  // The layout text goes before --encrypt on the qpdf command line. The objstm case therefore
  // checks encrypted objects held inside generated object streams.
  const CASE cases[] = {
      {"rc4-40", "40", ""},
      {"rc4-128", "128 --use-aes=n", ""},
      {"rc4-128-clear-metadata", "128 --use-aes=n --cleartext-metadata", ""},
      {"aes-128", "128 --use-aes=y", ""},
      {"aes-128-clear-metadata", "128 --use-aes=y --cleartext-metadata", ""},
      {"aes-128-objstm", "128 --use-aes=y", "--object-streams=generate"},
  };
  for (const CASE& c : cases) {
    // A user password too for one case of each cipher.
    std::vector<std::string> users = {""};
    // Only these three cases also get a non-empty user password. The others are checked with the
    // empty user password alone.
    if (std::string(c.name) == "rc4-40" || std::string(c.name) == "rc4-128" || std::string(c.name) == "aes-128-objstm")
      users.push_back("user pw");
    for (const std::string& user : users) {
      // The -e and -u suffixes keep the file made with the empty user password apart from the one
      // made with a user password.
      std::string out = (temp_dir() / (std::string(c.name) + (user.empty() ? "-e" : "-u") + ".pdf")).string();
      ASSERT_TRUE(qpdf("--allow-weak-crypto " + std::string(c.layout) + " --encrypt " + quote(user) +
                       " 'owner pw' " + c.options + " -- " + quote(security_sample_path()) + " " + quote(out)))
          << c.name;
      // The first two switches give the owner password in two forms, by /pass= and by /hexpass=.
      std::vector<std::string> switches = {"/pass=owner pw", "/hexpass=6F776E6572207077"};
      // An empty entry means no switch at all (nullptr below), so the file is opened with the
      // empty user password. Otherwise the third switch supplies the user password.
      switches.push_back(user.empty() ? "" : "/pass=" + user);
      QPDF_VIEW view;
      for (const std::string& sw : switches) {
        std::string what = out + " with '" + sw + "'";
        OPENED f(out, sw.empty() ? nullptr : sw.c_str());
        ASSERT_EQ(f.status, 0) << what;
        EXPECT_TRUE(f.reader.encrypted());
        // The qpdf view is built once per output file from the first opening's object list and
        // reused for the other switches. This works because every password must yield the same
        // decrypted content.
        if (view.objects.empty()) view = qpdf_view(out, "owner pw", f.reader.in_use_objects());
        expect_decrypted_like(f, view, what);
        std::int64_t a, b, s;
        OBJ r;
        EXPECT_EQ(pdf_update_base(&a, &b, &s, &r), -1) << what;
      }
    }
  }
}

TEST(PdfSecurityQpdf, AWrongPasswordStopsWithTheMessagesAndNeverShowsThePassword) {
  REQUIRE_QPDF();
  std::string out = (temp_dir() / "wrong.pdf").string();
  ASSERT_TRUE(qpdf("--encrypt 'user pw' 'owner pw' 128 --use-aes=y -- " + quote(security_sample_path()) + " " + quote(out)));
  // Passing nullptr tries the empty password, which does not match 'user pw', so both entries must
  // fail.
  for (const char* sw : {static_cast<const char*>(nullptr), "/pass=s3cret-guess"}) {
    CAPTURE console;
    OPENED f(out, sw);
    EXPECT_EQ(f.status, E_undefinedresult);
    EXPECT_NE(console.text.find("Provide correct password for encrypted PDF\nCannot decode PDF\n"), std::string::npos)
        << console.text;
    // The guessed password must never be echoed to the console.
    EXPECT_EQ(console.text.find("s3cret"), std::string::npos);
    // A failed opening must not leave the reader marked as encrypted.
    EXPECT_FALSE(f.reader.encrypted());
  }
}

TEST(PdfSecurityQpdf, AesWithIdentityStringsDecryptsStreamsOnly) {
  REQUIRE_QPDF();
  std::string out = (temp_dir() / "aes-identity-strings.pdf").string();
  ASSERT_TRUE(qpdf("--encrypt '' 'owner pw' 128 --use-aes=y -- " + quote(security_sample_path()) + " " + quote(out)));
  std::string text = read_file(out);
  // Looks for the exact byte sequence qpdf wrote into the encryption dictionary, and fails if that
  // sequence is absent.
  std::size_t at = text.find("/StmF /StdCF /StrF /StdCF /U");
  ASSERT_NE(at, std::string::npos);
  // Both texts are 28 bytes long, so every later byte keeps its offset and the cross-reference
  // table stays valid.
  text.replace(at, 28, "/StmF/StdCF /StrF/Identity/U");
  // The edited text is written back under the same name, and the next line opens it from out.
  write_file("aes-identity-strings.pdf", text);
  OPENED f(out);
  ASSERT_EQ(f.status, 0);
  // With /StrF set to /Identity, the string crypt state has no key while streams keep AES.
  EXPECT_EQ(f.reader.string_crypt.key_length, 0);
  EXPECT_EQ(f.reader.stream_crypt.method, PDFIO::kCryptAES);
  expect_decrypted_like_qpdf(f, out, "owner pw", "identity strings");
}

TEST(PdfSecurityQpdf, Aes256IsAnUnknownVersion) {
  REQUIRE_QPDF();
  std::string out = (temp_dir() / "aes256.pdf").string();
  // The 256 option makes qpdf write AES-256 encryption, which this reader is expected to refuse
  // even with the right owner password.
  ASSERT_TRUE(qpdf("--encrypt '' 'owner pw' 256 -- " + quote(security_sample_path()) + " " + quote(out)));
  CAPTURE console;
  OPENED f(out, "/pass=owner pw");
  EXPECT_EQ(f.status, E_undefinedresult);
  EXPECT_NE(console.text.find("Unknown version of Standard security, stopping\nCannot decode PDF\n"), std::string::npos)
      << console.text;
}

// ---- Generated encryption dictionaries ----

std::string with_encrypt(const std::string& encrypt) {
  // Adds the dictionary to the sample as a new object and points the trailer's /Encrypt entry at
  // it.
  PDFGEN g = sample_document();
  int n = g.add(encrypt);
  g.trailer_extra += " /Encrypt " + std::to_string(n) + " 0 R";
  return g.build();
}

// Serves as a 32-byte filler for /O and /U, the length those entries have in the revisions these
// cases use.
const std::string k32(32, 'A');

TEST(PdfSecurityDictionary, RefusedDictionaries) {
  struct CASE {
    const char* what;
    std::string dict;
    int status;
    const char* message;
  };
  // /O and /U are the same filler, so none of the dictionaries can match a real password.
  std::string o = "(" + k32 + ")", u = o;
  const CASE cases[] = {
      {"another handler", "<< /Filter /Other /V 1 /R 2 /O " + o + " /U " + u + " /P -4 >>", E_undefinedresult,
       "Not Standard security, stopping"},
      {"no /Filter", "<< /V 1 /R 2 /O " + o + " /U " + u + " /P -4 >>", E_undefined, ""},
      {"version 3", "<< /Filter /Standard /V 3 /R 3 /O " + o + " /U " + u + " /P -4 >>", E_undefinedresult,
       "Unknown version of Standard security, stopping"},
      {"revision 7", "<< /Filter /Standard /V 2 /R 7 /O " + o + " /U " + u + " /P -4 >>", E_undefinedresult, ""},
      {"short /O", "<< /Filter /Standard /V 2 /R 3 /O (short) /U " + u + " /P -4 >>", E_undefinedresult, ""},
      {"key of 256 bits", "<< /Filter /Standard /V 2 /R 3 /Length 256 /O " + o + " /U " + u + " /P -4 >>",
       E_undefinedresult, ""},
      {"no password fits", "<< /Filter /Standard /V 2 /R 3 /O " + o + " /U " + u + " /P -4 >>", E_undefinedresult,
       "Provide correct password for encrypted PDF\n"},
  };
  for (const CASE& c : cases) {
    CAPTURE console;
    // Each case overwrites refused.pdf, and the reader opens it with no password switch.
    OPENED f(write_file("refused.pdf", with_encrypt(c.dict)));
    EXPECT_EQ(f.status, c.status) << c.what;
    // An empty message is always found at position 0, so cases with "" check only the status and
    // the final line.
    EXPECT_NE(console.text.find(c.message), std::string::npos) << c.what << ": " << console.text;
    EXPECT_NE(console.text.find("Cannot decode PDF\n"), std::string::npos) << c.what;
  }
}

// Strings and streams not encrypted (only embedded files, say): the pages
// need no key, whatever the password, for version 4 and for AES-256
// (version 5, which is otherwise refused).
TEST(PdfSecurityDictionary, IdentityForStringsAndStreamsOpensWithAnyPassword) {
  // Serves as a 48-byte filler, the length /O and /U have for revisions 5 and 6.
  const std::string k48(48, 'A');
  // The first two dictionaries name /Identity for strings and streams. The third has no /CF, /StrF
  // or /StmF at all, yet it is expected to open just like the others.
  const std::string dicts[] = {
      "<< /Filter /Standard /V 4 /R 4 /Length 128 /O (" + k32 + ") /U (" + k32 + ") /P -4 /StrF /Identity /StmF /Identity >>",
      "<< /Filter /Standard /V 5 /R 6 /Length 256 /O (" + k48 + ") /U (" + k48 + ") /OE (" + k32 + ") /UE (" + k32 +
          ") /P -4 /CF << /StdCF << /CFM /AESV3 /AuthEvent /EFOpen /Length 32 >> >> /StrF /Identity /StmF /Identity "
          "/EFF /StdCF >>",
      "<< /Filter /Standard /V 5 /R 5 /Length 256 /O (" + k48 + ") /U (" + k48 + ") /P -4 >>",
  };
  for (const std::string& dict : dicts) {
    SCOPED_TRACE(dict);
    OPENED f(write_file("identity.pdf", with_encrypt(dict)), "/pass=anything");
    ASSERT_EQ(f.status, 0);
    EXPECT_FALSE(f.reader.encrypted());
    // Objects 7 and 8 of the sample must read as plain data, which shows that no key was applied
    // to them.
    EXPECT_EQ(f.stream(7), "Hello, hex data");
    EXPECT_EQ(f.object(8).substr(0, 19), "[0.5 -2 <6120737472");
  }
  CAPTURE console;
  // This is the same version 5 dictionary, but strings and streams now use the AESV3 filter, so
  // opening must stop.
  const std::string aes256 = "<< /Filter /Standard /V 5 /R 6 /Length 256 /O (" + k48 + ") /U (" + k48 +
                             ") /P -4 /CF << /StdCF << /CFM /AESV3 /Length 32 >> >> /StrF /StdCF /StmF /StdCF >>";
  OPENED f(write_file("aes256.pdf", with_encrypt(aes256)), "/pass=anything");
  EXPECT_EQ(f.status, E_undefinedresult);
  EXPECT_NE(console.text.find("Unknown version of Standard security, stopping\nCannot decode PDF\n"), std::string::npos)
      << console.text;
}

// ---- Switches ----

TEST(PdfSecuritySwitches, PasswordSwitches) {
  struct CASE {
    std::string word;
    std::string password;
  };
  // The longer /pass= case has 35 characters and keeps only the first 32.
  const CASE cases[] = {
      {"/pass=secret", "secret"},
      {"/pass=0123456789abcdef0123456789abcdefXYZ", "0123456789abcdef0123456789abcdef"},
      {"/hexpass=6f776E6572", "owner"},
      {"/hexpass=41424", "AB"},  // the odd digit is dropped
      {"/hexpass=00ff41", ""},   // a zero byte ends the password
      {"/hexpass=" + std::string(70, '4') + "", std::string(32, 'D')},
      {"/hexpass=4g", "@"},  // 'g' is 7 in the low five bits' table: 0
  };
  for (const CASE& c : cases) {
    // Clearing first keeps the previous case's password from leaking into this one.
    clear_pdf_password();
    std::string_view w = c.word;
    // The switch receives both the whole word and the text after its '='.
    EXPECT_TRUE(pdf_password_switch(w, w.substr(w.find('=') + 1))) << c.word;
    EXPECT_EQ(std::string(pdf_password), c.password) << c.word;
  }
  // A word that only starts with "/pass" must not be taken as the switch, and an unrelated switch
  // must be refused.
  EXPECT_FALSE(pdf_password_switch("/passage", ""));
  EXPECT_FALSE(pdf_password_switch("/o=out", "out"));
}

// ---- Decryption at the edges ----

// Encrypts plain bytes with AES-128 CBC under the object key, the vector first.
std::string aes_encrypt(const PDFIO::CryptState& crypt, int number, const std::string& padded) {
  std::uint8_t key[16];
  // Arguments 3 and 0 must match the object and generation numbers later passed to the decryptors,
  // or the derived keys differ.
  PDFIO::ComputeObjectKey(key, static_cast<std::uint32_t>(number), 0, crypt, true);
  PDFIO::AES_CTX ctx;
  PDFIO::aes_set_encrypt_key(key, 16, &ctx);
  // Uses a fixed vector of 0x5A bytes, written out as the first 16 bytes just as the decryptors
  // expect to find it.
  std::string out(16, '\x5A');  // the vector
  std::uint8_t prev[16];
  std::memcpy(prev, out.data(), 16);
  // Only whole blocks are encrypted and any trailing bytes are dropped, so callers pass text that
  // is already padded.
  for (std::size_t i = 0; i + 16 <= padded.size(); i += 16) {
    std::uint8_t block[16];
    // CBC chaining: each plain block is XORed with the previous cipher block, which is the vector
    // for the first block.
    for (int k = 0; k < 16; ++k) block[k] = static_cast<std::uint8_t>(padded[i + static_cast<std::size_t>(k)]) ^ prev[k];
    PDFIO::aes_encrypt_block(&ctx, block, block);
    out.append(reinterpret_cast<char*>(block), 16);
    std::memcpy(prev, block, 16);
  }
  return out;
}

PDFIO::CryptState aes_state() {
  PDFIO::CryptState c;
  // Builds a fixed 16-byte AES key of 1, 8, 15 and so on, up to 106 at index 15.
  for (int i = 0; i < 16; ++i) c.key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  c.key_length = 16;
  c.method = PDFIO::kCryptAES;
  return c;
}

TEST(PdfSecurityEdges, AesStrings) {
  pdfload::fresh_reader_interpreter();
  PDFIO::CryptState crypt = aes_state();
  std::string sixteen = "exactly16bytes!!";
  struct CASE {
    const char* what;
    std::string cipher;
    std::string plain;
  };
  // 16 plain bytes plus a full block of 0x10 padding, behind the 16-byte vector, make 48 cipher
  // bytes.
  std::string good = aes_encrypt(crypt, 3, sixteen + std::string(16, '\x10'));
  // The pad bytes 0x11 (17) and 0x00 fall outside 1..16, and both must decrypt to an empty string.
  std::string bad_pad = aes_encrypt(crypt, 3, sixteen + std::string(16, '\x11'));
  std::string zero_pad = aes_encrypt(crypt, 3, sixteen + std::string(16, '\x00'));
  const CASE cases[] = {
      {"48 bytes, padding 16", good, sixteen},
      {"padding 17", bad_pad, ""},
      {"padding 0", zero_pad, ""},
      {"not whole blocks", good.substr(0, 40), ""},
      {"the vector alone", good.substr(0, 16), ""},
      {"empty", "", ""},
  };
  for (const CASE& c : cases) {
    // decrypt_string works on the operand on top of the stack. The test pushes the cipher,
    // decrypts it as object 3 generation 0, then reads the result and pops it.
    ps_push(make_string_from_bytes(c.cipher.data(), c.cipher.size()));
    decrypt_string(3, 0, crypt);
    OBJ s = *opnd(1);
    op_pop(1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(string_bytes(s)), s.size), c.plain) << c.what;
  }
}

std::string read_aes_stream(const PDFIO::CryptState& crypt, const std::string& cipher) {
  // Wraps the cipher bytes in a string source and puts an AES decoder for object 3 on top of it.
  auto* src = new_stream<STRINGSOURCE>(false, make_string_from_bytes(cipher.data(), cipher.size()));
  auto* f = new_stream<AESDECODE>(false, src, true, 3, 0, crypt);
  std::string out;
  int c;
  while ((c = f->getc()) >= 0) out += static_cast<char>(c);
  f->close();
  return out;
}

TEST(PdfSecurityEdges, AesStreams) {
  pdfload::fresh_reader_interpreter();
  PDFIO::CryptState crypt = aes_state();
  std::string long_text;
  // The lines take 10×7 + 90×8 = 790 bytes. Padding adds 10 bytes of value 10, giving 800, and
  // with the vector the cipher is 816 bytes.
  for (int i = 0; i < 100; ++i) long_text += "line " + std::to_string(i) + "\n";
  auto pad = [](const std::string& s) {
    // A length that is already a multiple of 16 gets a full block of sixteen 16s.
    std::size_t n = 16 - s.size() % 16;
    return s + std::string(n, static_cast<char>(n));
  };
  struct CASE {
    const char* what;
    std::string cipher;
    std::string plain;
  };
  std::string whole = aes_encrypt(crypt, 3, pad(long_text));
  const CASE cases[] = {
      {"several refills", whole, long_text},
      {"a whole block of padding", aes_encrypt(crypt, 3, pad(std::string(32, 'q'))), std::string(32, 'q')},
      {"one byte", aes_encrypt(crypt, 3, pad("z")), "z"},
      {"padding outside 1..16",
       aes_encrypt(crypt, 3, std::string(16, 'a') + std::string(15, 'b') + '\x20'), std::string(16, 'a')},
      // The last whole block is taken as the end, its "padding" byte read
      // from its own data.
      {"a part block at the end", whole.substr(0, whole.size() - 5),
       long_text.substr(0, (whole.size() - 5) / 16 * 16 - 32)},
      {"the vector alone", whole.substr(0, 16), ""},
      {"nothing", "", ""},
  };
  for (const CASE& c : cases) {
    std::string got = read_aes_stream(crypt, c.cipher);
    if (std::string(c.what) == "a part block at the end") {
      // Whatever the last whole block says about padding, nothing beyond
      // the data is read and what comes before it is intact.
      EXPECT_EQ(got.substr(0, c.plain.size()), c.plain) << c.what;
      // The last whole block may add at most its 16 bytes beyond the expected text.
      EXPECT_LE(got.size(), c.plain.size() + 16) << c.what;
      continue;
    }
    EXPECT_EQ(got, c.plain) << c.what;
  }
}

TEST(PdfSecurityEdges, Rc4StreamsDecryptAcrossRefills) {
  pdfload::fresh_reader_interpreter();
  PDFIO::CryptState crypt;
  // Uses a five-byte RC4 key, marked as RC4 so the decoder takes that path.
  std::memcpy(crypt.key, "\x01\x02\x03\x04\x05", 5);
  crypt.key_length = 5;
  crypt.method = PDFIO::kCryptRC4;
  std::string plain;
  // Fills 300 bytes with i*31 truncated to a char, so the data covers many byte values.
  for (int i = 0; i < 300; ++i) plain += static_cast<char>(i * 31);
  std::string cipher = plain;
  PDFIO::RC4 rc4;
  // Object 9 generation 1 here must match the numbers given to ARC4DECODE below, or the keystreams
  // differ.
  rc4.SetObjectKey(9, 1, crypt);
  rc4.Crypt(reinterpret_cast<std::uint8_t*>(cipher.data()), reinterpret_cast<std::uint8_t*>(cipher.data()) + cipher.size());
  auto* src = new_stream<STRINGSOURCE>(false, make_string_from_bytes(cipher.data(), cipher.size()));
  auto* f = new_stream<ARC4DECODE>(false, src, true, 9, 1, crypt);
  // The 400-byte buffer is larger than the data, and the test expects one read call to return all
  // 300 bytes.
  std::string out(400, '\0');
  out.resize(f->read(out.data(), out.size()));
  EXPECT_EQ(out, plain);
  EXPECT_EQ(std::string(f->name()), "ARC4Decode");
  f->close();
}

}  // namespace
}  // namespace q5::pdftest
