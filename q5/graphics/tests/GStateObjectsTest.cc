// Graphics-state objects: contents, save and restore, the collector, and a
// change of page device through setgstate.
#include <gtest/gtest.h>

#include "q5/graphics/state/GStateObjects.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

class GStateObjectsTest : public ::testing::Test {
protected:
  void SetUp() override { use_graphics_harness(); }
};

TEST_F(GStateObjectsTest, ObjectsKeepAndGiveBackStates) {
  const StackCase cases[] = {
      {"gstate type", "gstatetype"},
      {"2 setlinewidth gstate 5 setlinewidth setgstate currentlinewidth", "2.0"},
      // currentgstate pushes its object back.
      {"gstate 3 setlinewidth currentgstate 1 setlinewidth setgstate currentlinewidth count", "3.0 1"},
      // The object shares nothing that later changes reach.
      {"newpath 0 0 moveto gstate 5 5 lineto setgstate 0 { pop pop 1 add } { pop pop 1 add } {} {} pathforall", "1"},
      {"0.5 setgray 2 0 0 2 0 0 6 array astore setmatrix gstate initgraphics setgstate currentgray "
       "matrix currentmatrix",
       "0.5 [2.0 0.0 0.0 2.0 0.0 0.0]"},
      // save, then currentgstate into an older object, restore: the old contents.
      {"1 setlinewidth /g gstate def save 5 setlinewidth g currentgstate pop g setgstate currentlinewidth exch "
       "restore g setgstate currentlinewidth",
       "5.0 1.0"},
      // Two levels: each restore gives back the contents of its own time.
      {"/g gstate def save 2 setlinewidth g currentgstate pop save 3 setlinewidth g currentgstate pop "
       "restore g setgstate currentlinewidth exch restore g setgstate currentlinewidth",
       "2.0 1.0"},
      // Made inside the save: gone with it, the outer state untouched.
      {"save gstate 7 setlinewidth setgstate restore currentlinewidth", "1.0"},
  };
  for (const StackCase& c : cases) EXPECT_EQ(ps(c.program), c.stack) << c.program;
}

TEST_F(GStateObjectsTest, OperandErrors) {
  const StackCase errors[] = {
      {"true setglobal gstate", "/invalidaccess"}, {"5 setgstate", "/typecheck"},
      {"setgstate", "/stackunderflow"},            {"(x) currentgstate", "/typecheck"},
      {"gstate readonly currentgstate", "/invalidaccess"}, {"gstate noaccess setgstate", "/invalidaccess"},
  };
  for (const StackCase& c : errors) EXPECT_EQ(ps_error(c.program), c.stack) << c.program;
}

// Objects made and dropped over save levels, the collector running often:
// each state is released once (by restore or by the collector), none leaks.
TEST_F(GStateObjectsTest, CollectorAndRestoreReleaseEveryObjectOnce) {
  EXPECT_EQ(ps("1 setvmthreshold /keep gstate def 0 1 9999 { pop save gstate pop /t gstate def "
                "keep currentgstate pop gstate pop restore gstate pop /u gstate def } for 1 vmreclaim "
                "2 setlinewidth keep setgstate currentlinewidth"),
            "1.0");
  // keep, plus whatever the last collection had not reached yet.
  EXPECT_LE(gstate_objects_alive(), 3u);
  EXPECT_GE(gstate_objects_alive(), 1u);
  ps("1 vmreclaim");
  EXPECT_EQ(gstate_objects_alive(), 0u);
  // Restore alone (no collection) releases what its levels made.
  EXPECT_EQ(ps("-2 vmreclaim save gstate pop /t gstate def save gstate pop restore restore"), "");
  EXPECT_EQ(gstate_objects_alive(), 0u);
}

}  // namespace
}  // namespace q5::testing
