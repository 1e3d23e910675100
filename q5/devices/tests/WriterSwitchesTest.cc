/*
 * Tests that writer command-line words set the shared writer_switches state, what kind each word
 * reports to its handler, how the PDF and PostScript resets clear that state, and how unset
 * switches defer to program_settings. run_words always starts from a default WRITER_SWITCHES and
 * applies the words in order, so a later word overrides an earlier one. The WriterGraphicsTest
 * cases run PostScript through the page device harness and then read the current screen and
 * transfer back from the same interpreter.
 */
#include "q5/devices/page/WriterSwitches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "q5/core/host/Settings.h"
#include "q5/core/host/Switches.h"
#include "q5/devices/tests/PageDeviceHarness.h"

namespace q5 {
namespace {

// One table row: the words in the order they are parsed, and the full switch state expected
// afterwards.
struct WordsCase {
  std::vector<const char*> words;
  WRITER_SWITCHES expected;
};

void run_words(const std::vector<const char*>& words) {
  // Resetting first keeps cases independent, because parse_writer_switch only changes the fields a
  // word names.
  writer_switches = WRITER_SWITCHES{};
  // switch_value splits off the text after '=', so "/freq=150" is passed with "150" and a bare
  // word with an empty value.
  for (const char* w : words) parse_writer_switch(w, switch_value(w));
}

TEST(WriterSwitchesTest, WordsSetTheSharedState) {
  // Builds the expected state by applying one change to a default WRITER_SWITCHES, so every field
  // a case does not mention must keep its default.
  auto with = [](auto change) {
    WRITER_SWITCHES s;
    change(s);
    return s;
  };
  // The value is evaluated, so "/freq=100*2" stores 200. Words that name no writer switch, such as
  // "/opdf" and "/r=300", leave the defaults untouched. File mode matches its value without regard
  // to case, a bare "/ps" keeps the mode already chosen, and "/ps=other" selects one file per
  // page.
  const WordsCase cases[] = {
      {{}, WRITER_SWITCHES{}},
      // 0 is a set value, not unset.
      {{"/freq=0"}, with([](auto& s) { s.screen_frequency = 0; })},
      {{"/freq=150", "/angle=45"}, with([](auto& s) { s.screen_frequency = 150, s.screen_angle = 45; })},
      {{"/freq=100*2"}, with([](auto& s) { s.screen_frequency = 200; })},
      // The last of "/jpeg" and "/nojpeg" wins.
      {{"/jpeg", "/nojpeg"}, with([](auto& s) { s.pass_jpeg = 0; })},
      {{"/nojpeg", "/jpeg"}, with([](auto& s) { s.pass_jpeg = 1; })},
      {{"/bin", "/ascii"}, with([](auto& s) { s.image_encoding = 0; })},
      {{"/ascii", "/bin"}, with([](auto& s) { s.image_encoding = 1; })},
      {{"/noempty", "/sk"}, with([](auto& s) { s.skip_empty = s.skip_images = true; })},
      {{"/skipimages"}, with([](auto& s) { s.skip_images = true; })},
      {{"/ps=Page"}, with([](auto& s) { s.file_mode = FILE_PER_PDF_PAGE; })},
      {{"/poster=BIG"}, with([](auto& s) { s.file_mode = FILE_PER_JOB; })},
      {{"/ppv=big", "/ps=other"}, with([](auto& s) { s.file_mode = FILE_PER_PAGE; })},
      {{"/ppv=page", "/ps"}, with([](auto& s) { s.file_mode = FILE_PER_PDF_PAGE; })},
      {{"/opdf", "/pv", "/r=300"}, WRITER_SWITCHES{}},
  };
  for (const WordsCase& c : cases) {
    run_words(c.words);
    // The first word labels a failing case, or "(none)" for the empty list.
    std::string at = c.words.empty() ? "(none)" : c.words.front();
    const WRITER_SWITCHES& s = writer_switches;
    EXPECT_EQ(s.screen_frequency, c.expected.screen_frequency) << at;
    EXPECT_EQ(s.screen_angle, c.expected.screen_angle) << at;
    EXPECT_EQ(s.image_encoding, c.expected.image_encoding) << at;
    EXPECT_EQ(s.pass_jpeg, c.expected.pass_jpeg) << at;
    EXPECT_EQ(s.skip_empty, c.expected.skip_empty) << at;
    EXPECT_EQ(s.skip_images, c.expected.skip_images) << at;
    EXPECT_EQ(s.file_mode, c.expected.file_mode) << at;
  }
  // 0 counts as a set screen value and only SCREEN_UNSET counts as unset, which is why "/freq=0"
  // is not the default.
  EXPECT_TRUE(screen_value_set(0));
  EXPECT_FALSE(screen_value_set(SCREEN_UNSET));
}

TEST(WriterSwitchesTest, TheWordKindTellsTheHandlerWhatToDo) {
  // The kind ignores case, so "/NOJPEG" reports JPEG just as "/jpeg" does. A value switch given
  // without its value, such as "/freq", reports NONE.
  const std::pair<const char*, WRITER_WORD> cases[] = {
      {"/jpeg", WRITER_WORD::JPEG},          {"/NOJPEG", WRITER_WORD::JPEG},
      {"/noempty", WRITER_WORD::NOEMPTY},    {"/ps", WRITER_WORD::PS_OUTPUT},
      {"/poster=big", WRITER_WORD::PS_OUTPUT}, {"/ppv", WRITER_WORD::PS_PREVIEW},
      {"/ppv=page", WRITER_WORD::PS_PREVIEW}, {"/freq=120", WRITER_WORD::PS_OPTION},
      {"/angle=15", WRITER_WORD::PS_OPTION},  {"/ascii", WRITER_WORD::PS_OPTION},
      {"/bin", WRITER_WORD::PS_OPTION},       {"/sk", WRITER_WORD::PS_OPTION},
      {"/opdf", WRITER_WORD::NONE},           {"/pvh", WRITER_WORD::NONE},
      {"/freq", WRITER_WORD::NONE},  // a value switch without its value
  };
  for (const auto& [word, kind] : cases) EXPECT_EQ(parse_writer_switch(word, switch_value(word)), kind) << word;
}

TEST(WriterSwitchesTest, ResetsAndSettings) {
  run_words({"/freq=100", "/angle=30", "/bin", "/jpeg", "/noempty", "/sk", "/ps=big"});
  // The PDF reset unsets both screen values and clears skip_empty, and afterwards image_encoding
  // and pass_jpeg read 1.
  writer_switches_reset_pdf();
  EXPECT_FALSE(screen_value_set(writer_switches.screen_frequency));
  EXPECT_FALSE(screen_value_set(writer_switches.screen_angle));
  EXPECT_FALSE(writer_switches.skip_empty);
  EXPECT_EQ(writer_switches.image_encoding, 1);
  EXPECT_EQ(writer_switches.pass_jpeg, 1);

  run_words({"/freq=100", "/bin", "/nojpeg", "/noempty", "/sk", "/ps=big"});
  // The PostScript reset unsets image_encoding and pass_jpeg instead of setting them to 1.
  // skip_images and file_mode are left as the words set them.
  writer_switches_reset_ps();
  EXPECT_FALSE(screen_value_set(writer_switches.screen_frequency));
  EXPECT_EQ(writer_switches.image_encoding, WRITER_UNSET);
  EXPECT_EQ(writer_switches.pass_jpeg, WRITER_UNSET);
  EXPECT_FALSE(writer_switches.skip_empty);
  // Not the PostScript writer's to reset.
  EXPECT_TRUE(writer_switches.skip_images);
  EXPECT_EQ(writer_switches.file_mode, FILE_PER_JOB);

  // Unset switches defer to the settings; set ones override them.
  const ProgramSettings saved = program_settings;
  program_settings.PassJPEG = 0;
  program_settings.BinImages = 0;
  // With both switches unset, the queries fall through to the settings, which are 0 here.
  EXPECT_FALSE(writer_pass_jpeg());
  EXPECT_FALSE(writer_binary_images());
  // "/jpeg" and "/bin" override the settings, which still say 0.
  run_words({"/jpeg", "/bin"});
  EXPECT_TRUE(writer_pass_jpeg());
  EXPECT_TRUE(writer_binary_images());
  program_settings.Fix1pix = 0;
  EXPECT_FALSE(writer_fix1pix());

  // Pairs of a SetupSpace setting and the value writer_setup_space returns. Values are clamped
  // into 0..1000000, so 1000001 and INT32_MAX both give 1000000, and -5 gives 0.
  const std::pair<std::int32_t, std::int32_t> space[] = {
      {20000, 20000}, {1000000, 1000000}, {1000001, 1000000}, {INT32_MAX, 1000000}, {0, 0}, {-5, 0}};
  for (auto [set, got] : space) {
    program_settings.SetupSpace = set;
    EXPECT_EQ(writer_setup_space(), got) << set;
  }
  program_settings = saved;
  writer_switches = WRITER_SWITCHES{};
}

class WriterGraphicsTest : public ::testing::Test {
protected:
  // Each case runs in the page device harness, so ps() executes PostScript and the queries read
  // that interpreter's graphics state.
  void SetUp() override { testing::use_page_device_harness(); }
};

// Runs the program and reads the current screen in the same interpreter.
SCREEN_VALUES screen_after(const std::string& program) {
  EXPECT_EQ(testing::ps(program), "") << program;
  // Read after ps() returns, so it reflects whatever halftone the program left in place.
  return current_screen();
}

TEST_F(WriterGraphicsTest, CurrentScreenFollowsTheHalftone) {
  // With no program the screen is 60 lines at 0 degrees. setcolorscreen reports its last (gray)
  // pair, 150 at 45. A threshold halftone (type 3) has no frequency or angle, so the default 60 at
  // 0 is reported.
  const std::pair<const char*, SCREEN_VALUES> cases[] = {
      {"", {60, 0}},
      {"133 45 { pop } setscreen", {133, 45}},
      {"85.5 15 { pop } setscreen", {85.5, 15}},
      {"10 0 {pop} 20 15 {pop} 30 75 {pop} 150 45 {pop} setcolorscreen", {150, 45}},
      {"<< /HalftoneType 1 /Frequency 120 /Angle 30 /SpotFunction { pop } >> sethalftone", {120, 30}},
      {"<< /HalftoneType 3 /Width 1 /Height 1 /Thresholds <80> >> sethalftone", {60, 0}},
  };
  for (const auto& [program, expected] : cases) EXPECT_EQ(screen_after(program), expected) << program;
}

TEST_F(WriterGraphicsTest, TransferIsConstantProbesEveryByte) {
  // The identity transfer is not constant. Each of the two non-constant functions differs from its
  // constant output at one input only (1.0, or a value just above 0), so a check that sampled a
  // few inputs would miss it. setcolortransfer counts as constant only when all four functions are
  // constant.
  const std::pair<const char*, bool> cases[] = {
      {"", false},
      {"{ pop 0.5 } settransfer", true},
      {"{ pop 0 } settransfer", true},
      // Differs only at 1.0 (byte 255), an odd value.
      {"{ 1 ge { 1 } { 0 } ifelse } settransfer", false},
      // Differs only at byte 1.
      {"{ dup 0 gt exch 0.005 lt and { 1 } { 0 } ifelse } settransfer", false},
      {"{ pop 0 } { pop 0 } { pop 0 } { pop 1 } setcolortransfer", true},
      {"{ pop 0 } { pop 0 } { pop 0 } { } setcolortransfer", false},
  };
  for (const auto& [program, expected] : cases) {
    // The program must run without error, or the transfer checked would not be the one it
    // installs.
    EXPECT_EQ(testing::ps(program), "") << program;
    EXPECT_EQ(transfer_is_constant(), expected) << program;
  }
}

}  // namespace
}  // namespace q5
