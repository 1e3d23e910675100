// Where Cascade, Tile and Arrange Icons put the document windows.
#include "tessel/app/frame/WindowArrangement.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(WindowArrangement, Cascade) {
  struct Case {
    ISize area;
    int count, step;
    std::vector<IRect> rects;
  };
  const Case cases[] = {
      {{800, 600}, 0, 20, {}},
      {{800, 600}, 1, 20, {{0, 0, 800, 600}}},
      {{800, 600}, 3, 20, {{0, 0, 760, 560}, {20, 20, 780, 580}, {40, 40, 800, 600}}},
      // Never smaller than half the area: the run starts again at the top
      // left once the next step would leave it (300 / 100 + 1 = 4 places).
      {{800, 600},
       6,
       100,
       {{0, 0, 400, 300}, {100, 100, 500, 400}, {200, 200, 600, 500}, {300, 300, 700, 600}, {0, 0, 400, 300},
        {100, 100, 500, 400}}},
  };
  for (const Case& c : cases) EXPECT_EQ(CascadeWindows(c.area, c.count, c.step), c.rects) << c.count;
}

TEST(WindowArrangement, TileIsWideRowsThenColumns) {
  struct Case {
    int count;
    std::vector<IRect> rects;
  };
  const Case cases[] = {
      {0, {}},
      {1, {{0, 0, 900, 600}}},
      {2, {{0, 0, 900, 300}, {0, 300, 900, 600}}},
      {3, {{0, 0, 900, 200}, {0, 200, 900, 400}, {0, 400, 900, 600}}},
      {4, {{0, 0, 450, 300}, {0, 300, 450, 600}, {450, 0, 900, 300}, {450, 300, 900, 600}}},
      // The later column takes the extra row.
      {5,
       {{0, 0, 450, 300}, {0, 300, 450, 600}, {450, 0, 900, 200}, {450, 200, 900, 400}, {450, 400, 900, 600}}},
  };
  for (const Case& c : cases) EXPECT_EQ(TileWindows({900, 600}, c.count), c.rects) << c.count;
  // Remainders go to the windows, not lost at an edge.
  const std::vector<IRect> odd = TileWindows({901, 601}, 3);
  EXPECT_EQ(odd.back(), (IRect{0, 400, 901, 601}));
}

TEST(WindowArrangement, IconsLineUpAlongTheBottomAndWrapUpwards) {
  EXPECT_TRUE(ArrangeIcons({500, 400}, {}).empty());
  const std::vector<IRect> rects = ArrangeIcons({500, 400}, {{200, 30}, {200, 30}, {200, 30}, {600, 40}});
  const std::vector<IRect> expected{{0, 370, 200, 400}, {200, 370, 400, 400}, {0, 340, 200, 370}, {0, 300, 600, 340}};
  EXPECT_EQ(rects, expected);
}

}  // namespace
}  // namespace tessel
