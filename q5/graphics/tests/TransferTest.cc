// Transfer functions, black generation and undercolour removal: sampled
// tables, the operators that set and give back their procedures, and their
// use by the device conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/core/vm/Collector.h"
#include "q5/graphics/color/DeviceColor.h"
#include "q5/graphics/color/Transfer.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

class TransferTest : public ::testing::Test {
protected:
  void SetUp() override {
    use_graphics_harness();
    fresh_interpreter();
  }
};

// Appended to each program, it gathers the whole stack into an array and pushes the items back,
// turning every real into whole thousandths and leaving other items as they are; so 0.4 becomes
// 400, and answers do not depend on how reals print.
const std::string kTransferInThousandths = " count array astore { dup type /realtype eq { 1000 mul round cvi } if } forall";

// settransfer fills all four colour slots, so each gives 0.25; setcolortransfer takes red, green,
// blue, gray in that order, and currenttransfer returns the gray one: 0.5 0.25 add gives 750.
const StackCase kTransferLanguageCases[] = {
    {"{0.5 mul} settransfer 0.8 currenttransfer exec", "400"},
    {"{0.5 mul} settransfer currentcolortransfer [ 5 1 roll ] { 0.5 exch exec } forall", "250 250 250 250"},
    {"{1 exch sub} {0.5 mul} {dup mul} {0.25 add} setcolortransfer currentcolortransfer "
     "[ 5 1 roll ] { 0.5 exch exec } forall",
     "500 250 250 750"},
    {"{1 exch sub} {0.5 mul} {dup mul} {0.25 add} setcolortransfer 0.5 currenttransfer exec", "750"},
    {"{0.5 mul} setblackgeneration 0.6 currentblackgeneration exec", "300"},
    {"{neg} setundercolorremoval 0.6 currentundercolorremoval exec", "-600"},
};

TEST_F(TransferTest, ProceduresComeBackAsGhostscriptGivesThem) {
  std::vector<std::string> programs;
  for (const StackCase& c : kTransferLanguageCases) programs.push_back(c.program + kTransferInThousandths);
  std::vector<StackCase> cases;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    EXPECT_EQ(ps(programs[i]), kTransferLanguageCases[i].stack) << programs[i];
    // cases keeps pointers into the strings of programs, which is filled completely before this
    // loop, so the pointers stay valid while cases is used.
    cases.push_back({programs[i].c_str(), kTransferLanguageCases[i].stack});
  }
  expect_ghostscript_stacks(cases);
}

// Both procedures are sampled into tables when set.
TEST_F(TransferTest, SampledTablesInterpolateAndClamp) {
  ASSERT_EQ(eval("{dup mul} setblackgeneration {2 mul} setundercolorremoval"), 0);
  const TRANSFERTABLE& bg = *gstate.black_generation;
  // Halfway between the samples of 127/255 and 128/255.
  EXPECT_NEAR(bg.lookup(0.5), (127.0 * 127 + 128.0 * 128) / 2 / (255.0 * 255), 1e-6);
  // 0.5 is 127.5 steps of 255, so interpolating between samples 127 and 128 comes within 1e-4 of
  // the exact square.
  EXPECT_NEAR(bg.lookup(0.5), 0.25, 1e-4);
  EXPECT_EQ(bg.lookup(-3), 0.0);
  EXPECT_EQ(bg.lookup(7), 1.0);
  // Under {2 mul}, sample 127 is 254/255, while 128 and above would exceed 1 and are stored as
  // 1.0.
  const auto& ucr = static_cast<const SAMPLED_TABLE&>(*gstate.undercolor_removal);
  EXPECT_FLOAT_EQ(ucr.sample(127), static_cast<float>(254.0 / 255));
  EXPECT_EQ(ucr.sample(128), 1.0f);
  EXPECT_EQ(ucr.sample(255), 1.0f);
  // The same {neg} is kept at -1 in the undercolour-removal table but clamped to 0 in the
  // black-generation table.
  ASSERT_EQ(eval("{neg} setundercolorremoval {neg} setblackgeneration"), 0);
  EXPECT_FLOAT_EQ(static_cast<const SAMPLED_TABLE&>(*gstate.undercolor_removal).sample(255), -1.0f);
  EXPECT_EQ(static_cast<const SAMPLED_TABLE&>(*gstate.black_generation).sample(255), 0.0f);

  ASSERT_EQ(eval("{1 exch sub} {0.5 mul} {dup mul} {0.25 add} setcolortransfer"), 0);
  // Red is {1 exch sub}, so 0.2 gives 0.8; gray is {0.25 add}, so 0.5 gives 0.75 and 0.9 gives
  // 1.15, clamped to 1.
  EXPECT_NEAR(transfer_map(gstate, 7, 0.5), 0.75, 1e-6) << "any other component is gray";
  EXPECT_NEAR(transfer_map(gstate, 0, 0.2), 0.8, 1e-6);
  EXPECT_EQ(transfer_map(gstate, 3, 0.9), 1.0) << "clamped to 0..1";
}

TEST_F(TransferTest, IdentityHandsAndEmptyProcedures) {
  EXPECT_EQ(ps("currentblackgeneration currentundercolorremoval currenttransfer"), "{} {} {}");
  EXPECT_EQ(ps("currentcolortransfer"), "{} {} {} {}");
  // After settransfer, each of the four colour procedures is eq to the first.
  EXPECT_EQ(ps("{0.5 mul} settransfer currentcolortransfer [ 5 1 roll ] dup { 1 index 0 get eq exch } forall "
                "pop"),
            "true true true true");
}

// Each failing procedure errors only for some inputs, such as those above 0.5, so the table is
// partly sampled when the error comes.
TEST_F(TransferTest, FailuresKeepTheInstalledTables) {
  const StackCase cases[] = {
      {"{0.5 mul} settransfer mark { {dup 0.5 gt {pop (x)} if} settransfer } stopped cleartomark "
       "0.5 currenttransfer exec",
       "0.25"},
      {"{0.5 mul} {0.5 mul} {0.5 mul} {0.5 mul} setcolortransfer "
       "mark { {} {} {} {pop (x)} setcolortransfer } stopped cleartomark 0.5 currenttransfer exec",
       "0.25"},
      {"{0.5 mul} setblackgeneration mark { {dup 0.5 gt {pop (x)} if} setblackgeneration } stopped cleartomark "
       "0.5 currentblackgeneration exec",
       "0.25"},
      {"{neg} setundercolorremoval mark { {pop} setundercolorremoval } stopped cleartomark "
       "0.5 currentundercolorremoval exec",
       "-0.5"},
  };
  expect_stopping_stacks(cases);
  ASSERT_EQ(eval("{0.5 mul} setblackgeneration { {dup 0.5 gt {pop (x)} if} setblackgeneration } stopped"), 0);
  // 0.8 maps to 0.4 through the old {0.5 mul}, so samples taken before the error were not kept.
  EXPECT_NEAR(gstate.black_generation->lookup(0.8), 0.4, 1e-6) << "the whole table is the old one";

  // A procedure that leaves nothing or a non-number is a typecheck, and a division by zero inside
  // it is an undefinedresult.
  const StackCase errors[] = {
      {"{pop} settransfer", "/typecheck"},
      {"5 settransfer", "/typecheck"},
      {"{} noaccess settransfer", "/invalidaccess"},
      {"{} {} {} setcolortransfer", "/stackunderflow"},
      {"{} {} 5 {} setcolortransfer", "/typecheck"},
      {"{pop (x)} setblackgeneration", "/typecheck"},
      {"{pop 0 0 div} setundercolorremoval", "/undefinedresult"},
  };
  for (const StackCase& c : errors) EXPECT_EQ(ps_error(c.program), c.stack) << c.program;
}

TEST_F(TransferTest, TheDeviceConversionUsesWhatWasSet) {
  ASSERT_EQ(eval("{dup mul} settransfer 0.5 setgray"), 0);
  const COLOR_FAMILIES& f = color_families();
  DCOLOR out;
  dcolor_set_family(out, f.gray);
  color_to_device(gstate, out, true);
  // {dup mul} applied to gray 0.5 gives 0.25.
  EXPECT_NEAR(dcolor_value(out, 0), 0.25, 1e-4);
  const std::int32_t id = dcolor_id(gstate.color);
  ASSERT_EQ(eval("{} setblackgeneration"), 0);
  // Setting black generation gives the current colour a new id.
  EXPECT_NE(dcolor_id(gstate.color), id);
  // Black generation and undercolour removal from RGB: k = 0.2 gives a
  // black of 0.1 and removes 0.2 * 0.2 from every ink.
  ASSERT_EQ(eval("{0.5 mul} setblackgeneration {dup mul} setundercolorremoval 0.4 0.6 0.8 setrgbcolor"), 0);
  dcolor_set_family(out, f.cmyk);
  color_to_device(gstate, out, false);
  // CMY is 1 minus RGB, so 0.6 0.4 0.2; each loses the 0.04 that undercolour removal takes, and
  // black is 0.1.
  EXPECT_NEAR(dcolor_value(out, 0), 0.6 - 0.04, 1e-3);
  EXPECT_NEAR(dcolor_value(out, 1), 0.4 - 0.04, 1e-3);
  EXPECT_NEAR(dcolor_value(out, 2), 0.2 - 0.04, 1e-3);
  EXPECT_NEAR(dcolor_value(out, 3), 0.1, 1e-3);
}

// A procedure held only by a table lives through a collection.
TEST_F(TransferTest, ProceduresHeldByTablesSurviveCollection) {
  // The procedures are new arrays built at run time, so only the tables refer to them.
  ASSERT_EQ(eval("[0.5 /mul cvx] cvx settransfer [0.25 /mul cvx] cvx setblackgeneration"), 0);
  garbage_collect();
  // These allocations would be likely to reuse the memory of a procedure freed by the collection.
  ASSERT_EQ(eval("1000 { 2 array pop } repeat"), 0);
  ASSERT_EQ(eval("0.5 currenttransfer exec 0.5 currentblackgeneration exec"), 0);
  // 0.5 × 0.5 gives 0.25, and 0.5 × 0.25 gives 0.125.
  EXPECT_EQ(stack_text(), "0.25 0.125");
}

}  // namespace
}  // namespace q5::testing
