// Test doubles for the imposition engine: a job that counts rebuilds and
// serves a bleed and a first-page trim box, and a mark whose needed spaces
// are set by the test and which records its layouts.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tessel/imposition/ImpositionJobLink.h"
#include "tessel/imposition/SheetMark.h"
#include "tessel/imposition/TemplateSheet.h"

namespace tessel::testing {

class CountingJob : public ImpositionJobLink {
public:
  void Rebuild() override { ++rebuilds; }
  double DefaultBleed() const override { return bleed; }
  std::optional<PageSize> FirstPageTrim() const override { return firstPageTrim; }

  int rebuilds = 0;
  double bleed = 0;
  std::optional<PageSize> firstPageTrim;
};

// Needs fixed spaces per side (left, right, top, bottom) and writes its
// name into `log` whenever it is laid out.
class TestMark : public SheetMark {
public:
  TestMark(TemplateSheet* sheet, MarkKind kind, std::vector<std::string>* log = nullptr, std::string name = "")
      : SheetMark(sheet, kind), log(log), name(std::move(name)) {}

  common::Ref<SheetMark> Clone(TemplateSheet* sheet) const override {
    common::Ref<SheetMark> copy(new TestMark(sheet, Kind(), log, name));
    auto* mark = static_cast<TestMark*>(copy.get());
    mark->CopyValues(*this);
    mark->space = space;
    mark->layouts = layouts;
    return copy;
  }
  void ResetPositions() override { ++resets; }
  std::string GetKindName() const override { return "Test mark"; }
  double SpaceLeft(int side) const override { return IsOnSide(side) ? space[0] : 0; }
  double SpaceRight(int side) const override { return IsOnSide(side) ? space[1] : 0; }
  double SpaceTop(int side) const override { return IsOnSide(side) ? space[2] : 0; }
  double SpaceBottom(int side) const override { return IsOnSide(side) ? space[3] : 0; }
  void Layout() override {
    ++layouts;
    if (log) log->push_back(name);
  }
  void GenerateElements(int, const CPageLayout&, double, double, CElementRefList&) const override {}
  void Write(std::string&) const override {}
  void Read(CKeywordReader&) override {}

  std::vector<std::string>* log;
  std::string name;
  std::array<double, 4> space{0, 0, 0, 0};
  int layouts = 0;
  int resets = 0;
};

}  // namespace tessel::testing

#include "tessel/imposition/ImpositionTemplate.h"

namespace tessel::testing {

// A template (with a counting job unless told otherwise) holding one
// signature; sheets are added with AddSheet.
struct TemplateFixture {
  explicit TemplateFixture(bool withJob = true) : tpl(new ImpositionTemplate(withJob ? &job : nullptr)) {
    signature = SignatureRef(new Signature(tpl.get()));
    signature->SetName("Signature1");
    tpl->InsertSignature(signature, -1);
    job.rebuilds = 0;
  }

  // A sheet of the given style and grid, dimensions applied and cells
  // computed; gutters all `gutter` per half.
  TemplateSheet& AddSheet(int style, int rows, int columns, double gutter = 0) {
    auto sheet = std::make_unique<TemplateSheet>(signature.get());
    sheet->SetPendingDimensions(style, rows, columns);
    sheet->SetInitialGutters(true, 2 * gutter, true, 2 * gutter);
    sheet->ApplyDimensions(true);
    TemplateSheet& added = *sheet;
    signature->AddSheet(std::move(sheet));
    return added;
  }

  CountingJob job;
  ImpositionTemplateRef tpl;
  SignatureRef signature;
};

// A signature of `pages` pages: one Single Sided sheet of one row whose
// cells are numbered 1..pages.
inline SignatureRef SignatureOf(ImpositionTemplate* tpl, int pages, const char* name = "S") {
  SignatureRef sig(new Signature(tpl));
  sig->SetName(name);
  auto sheet = std::make_unique<TemplateSheet>(sig.get());
  sheet->SetPendingDimensions(kSingleSided, 1, pages);
  sheet->ApplyDimensions(true);
  for (int i = 0; i < pages; ++i) sheet->SetPageNumber(i, kFront, i + 1);
  sig->AddSheet(std::move(sheet));
  return sig;
}

}  // namespace tessel::testing
