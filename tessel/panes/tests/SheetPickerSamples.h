// The sheet the position picker's tests share: three columns and two rows
// of 40 x 30 mm pages with gutter halves (5, 5) and (4, 6) between the
// columns and (5, 5) between the rows, on a 160 x 90 mm sheet, in a
// control of 337 x 197 pixels. The sheet does not fit at the first scale,
// so the picture is shrunk to 2 pixels per millimetre; the positions it
// then has were worked out by hand.
#pragma once

#include <array>
#include <vector>

#include "tessel/imposition/tests/ImpositionFakes.h"

namespace tessel::testing {

struct PickerSample {
  static constexpr int kWidth = 337, kHeight = 197;
  static inline const std::vector<int> kX = {31, 70, 109, 119, 129, 168, 207, 215, 227, 266, 305};
  static inline const std::vector<int> kY = {30, 59, 88, 98, 108, 137, 166};
  static constexpr std::array<int, 3> kSheetX = {8, 167, 327};
  static constexpr std::array<int, 3> kSheetY = {8, 97, 187};

  PickerSample() : fixture(false) {
    fixture.tpl->SetTrimWidth(40);
    fixture.tpl->SetTrimHeight(30);
    TemplateSheet& s = fixture.AddSheet(kSingleSided, 2, 3);
    s.SetStoredSize(160, 90);
    s.SetXGutter(0, kFront, 5, 5);
    s.SetXGutter(1, kFront, 4, 6);
    s.SetYGutter(0, kFront, 5, 5);
    sheet = &s;
  }
  // A sheet of `rows` x `columns` pages of the same size, every gutter
  // half `gutter`, sized automatically.
  TemplateSheet& Add(int rows, int columns, double gutter) {
    return fixture.AddSheet(kSingleSided, rows, columns, gutter);
  }

  TemplateFixture fixture;
  TemplateSheet* sheet = nullptr;
};

}  // namespace tessel::testing
