// Where a wrapping bar's items go: one row while they fit, a new row at the
// item that would pass the edge, an item wider than the room alone in its
// row, and each item centred in its row's height.
#include "tessel/app/controls/FlowRows.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(FlowRows, WrapAtTheItemThatWouldPassTheEdge) {
  // Spacing 10 between items, 2 between rows.
  const std::vector<FlowSize> three{{100, 20}, {100, 30}, {50, 20}};
  struct Case {
    const char* what;
    std::vector<FlowSize> items;
    int width;
    std::vector<std::pair<int, int>> places;
    int height, rows;
  };
  const Case cases[] = {
      {"none", {}, 100, {}, 0, 0},
      {"all in one row, the lower ones centred", three, 270, {{0, 5}, {110, 0}, {220, 5}}, 30, 1},
      {"one pixel short: the last goes below", three, 269, {{0, 5}, {110, 0}, {0, 32}}, 52, 2},
      {"each alone", three, 150, {{0, 0}, {0, 22}, {0, 54}}, 74, 3},
      {"wider than the room: alone, from the left", {{300, 20}, {50, 20}}, 200, {{0, 0}, {0, 22}}, 42, 2},
      {"no room at all", {{30, 20}, {30, 20}}, 0, {{0, 0}, {0, 22}}, 42, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FlowRowsResult result = ArrangeInRows(c.items, c.width, 10, 2);
    std::vector<std::pair<int, int>> places;
    for (const FlowPlace& p : result.places) places.emplace_back(p.x, p.y);
    EXPECT_EQ(places, c.places);
    EXPECT_EQ(result.height, c.height);
    EXPECT_EQ(result.rows, c.rows);
  }
}

}  // namespace
}  // namespace tessel
