// What the layout model benchmarks share: a plain box element to fill
// layouts with, and the application's side of a document doing nothing, so
// that only the model and its undo engine are measured.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/UiSink.h"

namespace bench {

class BoxElement : public tessel::CLayoutElement {
public:
  explicit BoxElement(int id, double width = 90, double height = 50) : tessel::CLayoutElement(nullptr, id) {
    sourceWidth_ = width;
    sourceHeight_ = height;
    CommitTransform();
    UpdateBoxes();
  }
  tessel::ElementRef Clone(int) const override { return nullptr; }
  std::string GetSourceName(int) const override { return {}; }
  int IsUnavailable() const override { return 0; }
  void Write(std::string&, int) const override {}
  void WritePdf(tessel::CSheetPageWriter&) const override {}
};

class NullSink : public tessel::ViewlessUiSink {
public:
  int ShowMessage(const std::string&, const std::string&, const std::string&, int, int, int) override { return 1; }
  void Beep() override {}
  void ReportFileError(const std::filesystem::path&, const std::string&) override {}
  void Warning(const std::string&) override {}
};

}  // namespace bench
