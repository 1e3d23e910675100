// Fakes of the panes and of the pane dialogs for the shell's tests: the
// panes record every call as one line, in order (with whether start-up was
// complete when a pane laid itself out), and give a Positioning page of
// real controls; the dialogs answer from scripted steps and record what
// they were asked.
#pragma once

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cfloat>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tessel/app/controls/ReferencePointPicker.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/PaneDialogs.h"
#include "tessel/app/frame/Panes.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/tests/RecordingUiSink.h"

namespace tessel::test {

// Fake panes that log calls as text lines into a vector held by reference. The test owns that
// vector and must keep it alive for as long as the panes exist. The three selection and
// positioning queries return stored data and log nothing.
class RecordingPanes final : public FramePanes {
public:
  // Shared with the test, which keeps it after the frame took the panes.
  explicit RecordingPanes(std::vector<std::string>& calls) : calls_(calls) {}

  // Names the new widget after the pane's entry in kPaneSections, indexed by the enum's integer
  // value. Only the Positioning pane gets controls. The widget is returned without a parent, and
  // the call is logged after the page is built.
  QWidget* Page(Pane pane) override {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(kPaneSections[static_cast<int>(pane)]));
    if (pane == Pane::kPositioning) BuildPositioning(page);
    calls_.push_back("page " + std::to_string(static_cast<int>(pane)));
    return page;
  }
  void LayoutPane(Pane pane) override {
    // Logs whether StartupComplete() held at the moment of layout, as "complete" or "early". Tests
    // can then check that panes are laid out only after start-up.
    calls_.push_back("layout " + std::to_string(static_cast<int>(pane)) + (StartupComplete() ? " complete" : " early"));
  }
  void UpdateFileList(int rebuild) override { calls_.push_back("file list " + std::to_string(rebuild)); }
  void ClearFileList() override { calls_.push_back("clear file list"); }
  void UpdateScreenList(int rebuild) override { calls_.push_back("screen list " + std::to_string(rebuild)); }
  void ClearScreenList() override { calls_.push_back("clear screen list"); }
  void UpdateRunList(int rebuild, const std::vector<int>& selection, int focus) override {
    // The line's text comes from RunListCall, so tests compare against that helper's format.
    calls_.push_back(RunListCall(rebuild, selection, focus));
  }
  void ClearRunList() override { calls_.push_back("clear run list"); }
  void UpdateParamControls() override { calls_.push_back("param controls"); }
  void UpdateBindingFromJob() override { calls_.push_back("binding"); }
  void ClearSchemeTree() override { calls_.push_back("clear scheme tree"); }
  // Until Page(kPositioning) has run, this returns the default-constructed struct.
  PositioningControls Positioning() override { return positioning_; }
  // The test fills workPages, workFiles and otherFiles before the code under test asks for them.
  std::vector<SelectedWorkPage> WorkPagesSelection() override { return workPages; }
  void GetSelectedFiles(std::vector<std::filesystem::path>& work, std::vector<std::filesystem::path>& others) override {
    work = workFiles;
    others = otherFiles;
  }

  std::vector<SelectedWorkPage> workPages;
  std::vector<std::filesystem::path> workFiles, otherFiles;

private:
  // All controls are children of the page, stacked in one column: picker, x and y edits, width and
  // height labels, scale edits, one edit per cut slot, then the cursor labels. Building a second
  // Positioning page replaces the stored pointers with the newer page's controls.
  void BuildPositioning(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    auto edit = [&] {
      auto* e = new UnitEdit(page);
      column->addWidget(e);
      return e;
    };
    auto label = [&] {
      auto* l = new QLabel(page);
      column->addWidget(l);
      return l;
    };
    positioning_.fixPoint = new ReferencePointPicker(page);
    column->addWidget(positioning_.fixPoint);
    positioning_.x = edit();
    positioning_.y = edit();
    positioning_.width = label();
    positioning_.height = label();
    positioning_.scaleX = edit();
    positioning_.scaleY = edit();
    // A reference to each pointer, so every cut slot receives its own edit.
    for (UnitEdit*& cut : positioning_.cut) cut = edit();
    positioning_.cursorX = label();
    positioning_.cursorY = label();
  }

  std::vector<std::string>& calls_;
  PositioningControls positioning_;
};

// Each dialog takes the next step of its own queue; a dialog without a step
// is cancelled. Every call is recorded as one line.
class ScriptedPaneDialogs final : public PaneDialogs {
public:
  // The steps receive the dialog's reference arguments, so a step can write the values the caller
  // reads back.
  std::deque<std::function<int(int orientation, int index, double position)>> guidelines;
  std::deque<std::function<bool(double& width, double& height, bool& all)>> resizeLayout;
  std::deque<int> notEnoughPlace;
  std::deque<std::function<bool(Signature&, int sheetIndex, bool isNew)>> editSignature;
  std::deque<std::function<bool(GutterHalves&, int orientation)>> gutterParams;
  std::deque<std::function<bool(PageCell&, int side, int& number, int& front, int& back)>> pageParams;
  std::vector<std::string> calls;

  int Guidelines(QWidget*, CDocumentTESSEL&, int orientation, int index, double position) override {
    // A position of DBL_MAX is logged as "none". Any other position goes through std::to_string,
    // so 12.5 appears as "12.500000".
    calls.push_back("guidelines " + std::to_string(orientation) + " " + std::to_string(index) +
                    (position == DBL_MAX ? " none" : " " + std::to_string(position)));
    return Next(guidelines, kDialogCancelled, orientation, index, position);
  }
  bool ResizeLayout(QWidget*, double& width, double& height, bool& all) override {
    calls.push_back("resize layout");
    return Next(resizeLayout, false, width, height, all);
  }
  int NotEnoughPlace(QWidget*) override {
    calls.push_back("not enough place");
    // This queue holds plain answers rather than functions, so it is popped here instead of
    // through Next. An empty queue answers kDialogCancelled.
    if (notEnoughPlace.empty()) return kDialogCancelled;
    const int answer = notEnoughPlace.front();
    notEnoughPlace.pop_front();
    return answer;
  }
  bool EditSignature(QWidget*, UiSink&, ScreenPicture*, Signature& signature, int sheetIndex, bool isNew) override {
    calls.push_back("edit signature " + std::to_string(sheetIndex) + (isNew ? " new" : ""));
    return Next(editSignature, false, signature, sheetIndex, isNew);
  }
  bool GutterParams(QWidget*, GutterHalves& gutter, int orientation) override {
    calls.push_back("gutter " + std::to_string(orientation));
    return Next(gutterParams, false, gutter, orientation);
  }
  bool PageParams(QWidget*, PageCell& cell, int side, int& number, int& front, int& back) override {
    calls.push_back("page params " + std::to_string(side));
    return Next(pageParams, false, cell, side, number, front, back);
  }

private:
  // Shared pop-and-run for the function queues. An empty queue returns the cancelled value without
  // running anything. The step is moved out and popped before it runs, so a step that queues more
  // work on the same queue is not run twice. The arguments are forwarded, so a step's writes land
  // in the caller's variables.
  template <class Queue, class Result, class... Args>
  static Result Next(Queue& queue, Result cancelled, Args&&... args) {
    if (queue.empty()) return cancelled;
    auto step = std::move(queue.front());
    queue.pop_front();
    return step(std::forward<Args>(args)...);
  }
};

}  // namespace tessel::test
