/*
 * Checks the standard security handler against files that qpdf encrypts. Helpers run qpdf through
 * a pipe and read the trailer and /Encrypt dictionary: the owner and user entries, the ID,
 * permissions, revision, version and key length go into a StandardSecurity. For each kind of
 * encryption and each user password, both passwords must authenticate and give the key qpdf
 * reports, and each password check must reject the wrong password. Other tests check the reader of
 * qpdf's strings on hand-written text, and that a password longer than 32 bytes is cut to 32.
 */
#include "pdfio/StandardSecurity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "pdfio/crypto/tests/Hex.h"
#include "pdfio/tests/FilterTestSupport.h"

using namespace filter_test;
using crypto_test::FromHex;
using crypto_test::ToHex;

namespace {

// Returns all of the command's standard output, or an empty string if popen fails; callers then
// see no match rather than an error.
std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::string Match(const std::string& text, const std::string& pattern) {
  std::smatch m;
  // Gives the first capture group of the first match, so each pattern needs one group; no match
  // gives an empty string.
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

// The bytes of the PDF string that follows `key` in qpdf's display of an
// object. qpdf shows a string in hexadecimal only when it looks binary; a
// random ID or password entry that happens to look like text comes as a
// literal string with escapes, so both forms are read.
std::string StringAfter(const std::string& text, const std::string& key) {
  size_t i = text.find(key);
  if (i == std::string::npos) return {};
  // Skips the key, then spaces and '[', so for /ID only the first element of the array is read.
  i += key.size();
  while (i < text.size() && (text[i] == ' ' || text[i] == '[')) ++i;
  std::string bytes;
  if (i < text.size() && text[i] == '<') {
    const size_t end = text.find('>', i);
    if (end == std::string::npos) return {};
    // A missing '>' gives an empty result rather than a partial one.
    const auto raw = FromHex(text.substr(i + 1, end - i - 1));
    return std::string(raw.begin(), raw.end());
  }
  if (i >= text.size() || text[i] != '(') return {};
  // Counts unescaped parentheses so that a balanced pair stays in the string: "(y(z))" yields
  // "y(z)".
  int depth = 1;
  for (++i; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      c = text[++i];
      if (c >= '0' && c <= '7') {
        int value = 0;
        // Takes up to three octal digits: "\101" gives 65, 'A'.
        for (int k = 0; k < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k, ++i) value = value * 8 + (text[i] - '0');
        // The digit loop stops one past the last digit, and the outer loop's ++i would skip a byte
        // without this step back.
        --i;
        bytes += char(value);
      } else if (c == 'n') {
        bytes += '\n';
      } else if (c == 'r') {
        bytes += '\r';
      } else if (c == 't') {
        bytes += '\t';
      } else if (c == 'b') {
        bytes += '\b';
      } else if (c == 'f') {
        bytes += '\f';
      } else if (c == '\r' || c == '\n') {
        // A backslash before a line end joins lines and adds no byte; CR LF counts as one line
        // end.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        bytes += c;
      }
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return bytes;
    bytes += c;
  }
  // An unclosed string gives empty, as the "(open" case expects.
  return {};
}

// The handler's parameters of an encrypted file, as qpdf shows them.
PDFIO::StandardSecurity ReadParameters(const std::string& path, const std::string& password) {
  // Single quotes keep the password and path as one shell word each.
  const std::string trailer = Capture("qpdf --show-object=trailer --password='" + password + "' '" + path + "'");
  const std::string number = Match(trailer, R"(/Encrypt (\d+) 0 R)");
  const std::string dict =
      Capture("qpdf --show-object=" + number + " --password='" + password + "' '" + path + "'");
  PDFIO::StandardSecurity s;
  const std::string o = StringAfter(dict, "/O ");
  const std::string u = StringAfter(dict, "/U ");
  const std::string id = StringAfter(trailer, "/ID ");
  EXPECT_EQ(o.size(), 32u) << dict;
  EXPECT_EQ(u.size(), 32u) << dict;
  EXPECT_EQ(id.size(), 16u) << trailer;
  // Copies only a 32-byte entry, so a bad display fails the expectations above and leaves the
  // field untouched.
  if (o.size() == 32) std::copy(o.begin(), o.end(), s.owner);
  if (u.size() == 32) std::copy(u.begin(), u.end(), s.user);
  s.id.assign(id.begin(), id.end());
  // std::stoi throws if the pattern was not found.
  s.permissions = std::stoi(Match(dict, R"(/P (-?\d+))"));
  s.revision = std::stoi(Match(dict, R"(/R (\d+))"));
  s.version = std::stoi(Match(dict, R"(/V (\d+))"));
  // The dictionary's own /Length, not one of a crypt filter.
  const std::string length = Match(dict, R"(/Filter /Standard /Length (\d+))");
  // With no /Length the key is 40 bits; "/Length 128" gives 16 bytes.
  s.key_length = (length.empty() ? 40 : std::stoi(length)) / 8;
  return s;
}

}  // namespace

// The reader of qpdf's display must take both string forms, or a file whose
// random ID looks like text fails the test below now and then.
TEST(StandardSecurity, QpdfStringsAreReadInEitherForm) {
  const struct { const char* shown; std::string bytes; } cases[] = {
      {"/ID [ <00ff41> <00> ]", std::string("\0\xff" "A", 3)},
      {"/ID [(a\\(b\\)c) <00> ]", "a(b)c"},
      {"/ID [ (x\\101\\0\\n\\\\y(z)) ]", std::string("xA\0\n\\y(z)", 9)},
      {"/ID [ (open", ""},
      {"/Other 1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StringAfter(c.shown, "/ID "), c.bytes) << c.shown;
}

TEST(StandardSecurity, PasswordsOfQpdfEncryptedFiles) {
  if (!HaveTool("qpdf", "qpdf")) return;
  const struct { const char* options; int revision; } kinds[] = {
      {"40", 2},
      {"128", 3},
      {"128 --force-V4", 4},
      {"128 --force-V4 --cleartext-metadata", 4},
      {"128 --use-aes=y", 4},
      {"128 --use-aes=y --cleartext-metadata", 4},
  };
  for (const auto& kind : kinds) {
    // Both an empty and a non-empty user password are tried for each kind.
    for (const std::string user : {"", "Us3r"}) {
      const auto path = platform::MakeTempFile("enc", ".pdf").string();
      ASSERT_TRUE(RunCommand("qpdf --empty --allow-weak-crypto --encrypt '" + user + "' 0wner " + kind.options +
                             " -- '" + path + "'"));
      const std::string what = std::string(kind.options) + " user '" + user + "'";
      // qpdf's own key, found with the owner password, is the reference value for both passwords.
      const std::string expected_key =
          Match(Capture("qpdf --show-encryption --show-encryption-key --password=0wner '" + path + "'"),
                R"(Encryption key = ([0-9a-f]+))");
      ASSERT_FALSE(expected_key.empty()) << what;
      PDFIO::StandardSecurity base = ReadParameters(path, "0wner");
      ASSERT_EQ(base.revision, kind.revision) << what;

      for (const std::string& password : {user, std::string("0wner")}) {
        PDFIO::StandardSecurity s = base;
        ASSERT_TRUE(s.Authenticate(password)) << what << " with '" << password << "'";
        EXPECT_EQ(ToHex(s.key, size_t(s.key_length)), expected_key) << what << " with '" << password << "'";
      }
      PDFIO::StandardSecurity s = base;
      // The metadata flag is set from the options, since qpdf's display is not read for it.
      s.encrypt_metadata = std::string(kind.options).find("cleartext") == std::string::npos;
      EXPECT_TRUE(s.CheckOwner("0wner")) << what;
      EXPECT_FALSE(s.CheckOwner(user)) << what;
      if (!user.empty()) {
        EXPECT_TRUE(s.CheckUserText(user)) << what;
        EXPECT_FALSE(base.Authenticate("wrong")) << what;
        // Each attempt starts from a fresh copy, so state left by an earlier failed attempt cannot
        // affect it.
        PDFIO::StandardSecurity empty = base;
        EXPECT_FALSE(empty.Authenticate("")) << what;
      }
    }
  }
}

TEST(StandardSecurity, LongPasswordsUseTheirFirst32Bytes) {
  PDFIO::StandardSecurity a, b;
  const std::string long_password(40, 'p');
  // Keys from 40 and from 32 bytes of the same password must be equal.
  a.ComputeKey(reinterpret_cast<const uint8_t*>(long_password.data()), long_password.size(), true);
  b.ComputeKey(reinterpret_cast<const uint8_t*>(long_password.data()), 32, true);
  EXPECT_EQ(ToHex(a.key, 16), ToHex(b.key, 16));
}
