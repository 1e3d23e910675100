/*
 * Tests installupgrade: an upgrade is a program encoded with a seed, and it runs only when the MD5
 * digest of the program text is listed in the UpgradeDigests setting. Each test drives the
 * interpreter through run(), which returns the operand stack as text. The fixture empties the
 * approved list afterwards, so approvals never carry between tests. The last test checks the
 * cipher itself: twelve header bytes decoded with a fresh cipher give three words that rekey it
 * for the body.
 */
#include "q5/core/host/Upgrade.h"

#include "q5/core/files/FileObjects.h"
#include "q5/core/host/Settings.h"
#include "q5/core/tests/SystemOpsTestSupport.h"

namespace q5::testing {
namespace {

void approve(const std::string& program) {
  register_system_operators();  // the setting is registered with the operator
  // The list mixes a dummy entry and the real digest separated by a comma and a space, so approval
  // finds an entry among several.
  ASSERT_TRUE(apply_setting_override("//UpgradeDigests=0000, " + md5_hex(program))); }
void approve_nothing() {
  register_system_operators();
  ASSERT_TRUE(apply_setting_override("//UpgradeDigests=")); }

std::string install(const std::string& upgrade, const std::string& after = "") {
  // Wraps installupgrade in stopped inside a begin of idict and then adds countdictstack, so each
  // result shows the stop flag and the dictionary depth, taken while idict is still begun, before
  // the trailing expression.
  return run("idict begin { <" + hex_of(upgrade) + "> installupgrade } stopped countdictstack end " + after);
}

class UpgradeTest : public ::testing::Test {
protected:
  void TearDown() override { approve_nothing(); }
};

TEST_F(UpgradeTest, ApprovedUpgradeRunsInSystemdict) {
  const std::string program = "/upgraded 42 def currentdict systemdict eq";
  approve(program);
  // In "true false 4 true" the program's own comparison shows currentdict is systemdict while it
  // runs, stopped gives false, the depth is back to four and the definition stays in systemdict.
  // The seed changes the encoding but not the result.
  for (std::uint32_t seed : {1u, 2u, 0xFFFFFFFFu})
    EXPECT_EQ(install(encode_upgrade(program, seed), "systemdict /upgraded known"), "true false 4 true") << seed;
}

TEST_F(UpgradeTest, AnApprovedUpgradeChangesTheReadOnlySystemdict) {
  // The start-up leaves systemdict read-only; an upgrade still defines in it
  // (also by naming it), and systemdict is read-only again afterwards, also
  // after an upgrade that failed.
  const std::string program = "/upgraded 42 def /systemdict /add /sub load put";
  approve(program);
  // The program replaces add with sub in systemdict, so the final "3 1 add" gives 2 and shows the
  // change held, while wcheck false shows systemdict is read-only again.
  EXPECT_EQ(run("systemdict readonly pop idict begin { <" + hex_of(encode_upgrade(program, 21)) +
                "> installupgrade } stopped end systemdict /upgraded known systemdict wcheck 3 1 add"),
            "false true false 2");
  const std::string failing = "/partial 1 def nosuchname";
  approve(failing);
  // The failing program's first definition stays even though the undefined error reached stopped,
  // and systemdict is still made read-only again.
  EXPECT_EQ(run("systemdict readonly pop idict begin { <" + hex_of(encode_upgrade(failing, 22)) +
                "> installupgrade } stopped end systemdict /partial known systemdict wcheck"),
            "/undefined true true false");
}

TEST_F(UpgradeTest, UnapprovedUpgradeRunsNothing) {
  const std::string program = "/upgraded 42 def";
  approve("something else");
  // The failed operator leaves its operand, as every failed operator does.
  auto ends_refused = [](const std::string& out) {
    const std::string tail = " /invalidfileaccess true 4 false";
    return out.size() > tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_TRUE(ends_refused(install(encode_upgrade(program, 7), "systemdict /upgraded known")));
  // An empty approved list refuses the same upgrade as well.
  approve_nothing();
  EXPECT_TRUE(ends_refused(install(encode_upgrade(program, 7), "systemdict /upgraded known")));
}

TEST_F(UpgradeTest, DigestListIsCaseInsensitive) {
  std::string hex = md5_hex("x");
  std::string upper;
  // The digest is uppercased to show the comparison ignores case; "1234" is a second, unrelated
  // entry.
  for (char c : hex) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  register_system_operators();
  ASSERT_TRUE(apply_setting_override("//UpgradeDigests=" + upper + " 1234"));
  EXPECT_TRUE(upgrade_digest_approved(hex));
  EXPECT_FALSE(upgrade_digest_approved(md5_hex("y")));
}

TEST_F(UpgradeTest, RejectedHeaderRunsNothing) {
  const std::string program = "/upgraded 42 def";
  approve(program);
  // The third argument makes a header the installer rejects: nothing runs and no error is raised,
  // so stopped gives false.
  EXPECT_EQ(install(encode_upgrade(program, 3, true), "systemdict /upgraded known"), "false 4 false");
}

TEST_F(UpgradeTest, EmptySourceRunsNothing) {
  // Neither an empty source nor an encoded empty program runs anything or raises an error.
  EXPECT_EQ(install(""), "false 4");
  EXPECT_EQ(install(encode_upgrade("", 5)), "false 4");
}

TEST_F(UpgradeTest, OnlySystemdictOnTopIsEnded) {
  const std::string program = "userdict begin";
  approve(program);
  // The program leaves userdict begun above the systemdict the upgrade runs in; because systemdict
  // is not on top it is not ended, so two extra dictionaries remain and the depth reads six.
  EXPECT_EQ(install(encode_upgrade(program, 9)), "false 6");
}

TEST_F(UpgradeTest, ErrorsPropagateAfterCleanUp) {
  const std::string program = "/partial 1 def nosuchname";
  approve(program);
  EXPECT_EQ(install(encode_upgrade(program, 11), "systemdict /partial known"), "/undefined true 4 true");
}

TEST_F(UpgradeTest, FileSource) {
  const std::string program = "/fromfile 1 def";
  approve(program);
  fresh_system_interpreter();
  std::string upgrade = encode_upgrade(program, 13);
  // The upgrade can also come from a file; a string-source stream supplies the same bytes, and an
  // operand of another type is a typecheck.
  push_file_object(new_stream<STRINGSOURCE>(false, make_string_from_bytes(upgrade.data(), upgrade.size())));
  ASSERT_EQ(eval("idict begin installupgrade end systemdict /fromfile known"), 0);
  EXPECT_EQ(stack_text(), "true");
  EXPECT_EQ(error_of("idict begin 5 installupgrade end"), "typecheck");
}

TEST(UpgradeFormatTest, CipherRoundTrip) {
  std::string text = "any bytes \x01\xFF";
  std::string encoded = encode_upgrade(text, 42);
  ASSERT_EQ(encoded.size(), 16 + text.size());
  UPGRADE_CIPHER c;
  std::uint32_t w[3] = {0, 0, 0};
  // The first twelve decoded bytes form three little-endian words: the third must have none of the
  // rejection bits, and the second plus its key offset must be odd.
  for (int i = 0; i < 12; ++i) w[i / 4] |= std::uint32_t(c.decode(static_cast<std::uint8_t>(encoded[i]))) << (8 * (i % 4));
  EXPECT_EQ(w[2] & UPGRADE_CONSTANTS::rejection_mask, 0u);
  EXPECT_EQ((w[1] + UPGRADE_CONSTANTS::key_offset[1]) & 1u, 1u);
  c.rekey(w[0], w[1], w[2]);
  std::string decoded;
  for (std::size_t i = 12; i < encoded.size(); ++i) decoded.push_back(static_cast<char>(c.decode(static_cast<std::uint8_t>(encoded[i]))));
  // The decoded body starts with four bytes before the text, so the comparison skips them.
  EXPECT_EQ(decoded.substr(4), text);
  EXPECT_NE(encode_upgrade(text, 43), encoded);
}

}  // namespace
}  // namespace q5::testing
