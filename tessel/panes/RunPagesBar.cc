/*
 * Keeps the Run Pages pane's parameter controls in step with the active imposition job's default
 * run-page parameters. UpdateParamControls reads the defaults into the trim group, the lists and
 * the edits, shows only the rows VisibleRows allows, and lays the pane out again. Each user edit
 * or list choice goes through Modify, which asks ChangeParam or the trim group for a changed copy
 * and executes it as one COpModifyTemplateSheet. LayoutParams stacks the pane's rows below the
 * trim group's own rows and reports where they end.
 */
#include "tessel/panes/RunPagesBar.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <algorithm>

#include "tessel/app/RunPageParamFields.h"
#include "tessel/app/TesselApp.h"
#include "tessel/app/UnitEdit.h"
#include "tessel/app/UnitSpin.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/TemplateOperations.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/panes/TrimPositionGroup.h"

namespace tessel {
namespace {

using namespace runparams;

// Pixel spacing of the parameter rows: outer margin, indent of the shingling sub-rows, gap between
// widgets, gap around sections, separator height, and the width bounds for number edits and the
// side list.
constexpr int kMargin = 7;
constexpr int kIndent = 12;
constexpr int kGap = 4;
constexpr int kSectionGap = 6;
constexpr int kLineHeight = 2;
constexpr int kNumberWidth = 88;
constexpr int kMinListWidth = 64;

}  // namespace

RunPagesBar::RunPagesBar(CommandRegistry* registry, QWidget* parent) : CPaneBase(Pane::kRunPages, registry, parent) {
  // The trim group reports edits to its own controls through onEdited, so they reach the same
  // Modify path as the pane's edits.
  trim_ = new TrimPositionGroup(TrimPositionGroup::kPaneStyle, UnitText::kEnterCommits, this);
  trim_->onEdited = [this](int control, int code) { Modify(control, code); };
  trimLine_ = NewLine("TrimLine");
  shinglingLabel_ = NewLabel("Shingling:");
  shingling_ = new QComboBox(this);
  shingling_->setObjectName(QStringLiteral("ShinglingMode"));
  shingling_->addItems({QStringLiteral("None"), QStringLiteral("Paper thickness:"),
                        QStringLiteral("Correction at pages")});
  // Each edit takes its range and decimals from its ParamControl entry (see NewEdit).
  thickness_ = NewEdit(kPaperThickness, "PaperThickness");
  correctionLabel_ = NewLabel("correction:");
  side_ = new QComboBox(this);
  side_->setObjectName(QStringLiteral("CorrectionSide"));
  side_->addItems({QStringLiteral("inner"), QStringLiteral("outer"), QStringLiteral("inner & outer")});
  inmostLabel_ = NewLabel("inmost:");
  inmost_ = NewEdit(kInmost, "Inmost");
  outmostLabel_ = NewLabel("outmost:");
  outmost_ = NewEdit(kOutmost, "Outmost");
  shinglingLine_ = NewLine("ShinglingLine");
  bleedLabel_ = NewLabel("Bleed margin size:");
  bleed_ = NewEdit(kBleed, "BleedMargin");
  bleedLine_ = NewLine("BleedLine");

  // Only the user's own choices build operations; what the refresh sets
  // signals nothing here.
  connect(shingling_, &QComboBox::activated, this, [this] { Modify(kShinglingList, 0); });
  connect(side_, &QComboBox::activated, this, [this] { Modify(kCorrectionSide, 0); });

  // Until a job is shown: the default record's rows, nothing to change.
  trim_->Show(RunPageParams());
  // The shingling sub-rows start hidden, so the first layout gives them no space.
  // UpdateParamControls decides their visibility once a job is shown.
  for (QWidget* w : {static_cast<QWidget*>(thickness_), static_cast<QWidget*>(correctionLabel_),
                     static_cast<QWidget*>(side_), static_cast<QWidget*>(inmostLabel_), static_cast<QWidget*>(inmost_),
                     static_cast<QWidget*>(outmostLabel_), static_cast<QWidget*>(outmost_)})
    w->setVisible(false);
  SetParamsEnabled(false);
}

QFrame* RunPagesBar::NewLine(const char* name) {
  auto* line = new QFrame(this);
  line->setObjectName(QString::fromLatin1(name));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QLabel* RunPagesBar::NewLabel(const char* text) { return new QLabel(QString::fromLatin1(text), this); }

UnitEdit* RunPagesBar::NewEdit(int control, const char* name) {
  auto* edit = new UnitEdit(this);
  edit->setObjectName(QString::fromLatin1(name));
  // FindParamControl is dereferenced without a check, so every id passed here must have a table
  // entry.
  const ParamControl& c = *FindParamControl(control);
  edit->Setup(c.minimum, c.maximum, c.decimals, &MeasureUnits::Program(), UnitText::kEnterCommits);
  // The captured id lets each edit's notifications reach Modify with their own control id and
  // notification code.
  connect(edit, &UnitEdit::Notified, this, [this, control](int code) { Modify(control, code); });
  return edit;
}

UnitEdit* RunPagesBar::PaneEdit(int control) const {
  switch (control) {
    case kPaperThickness: return thickness_;
    case kInmost: return inmost_;
    case kOutmost: return outmost_;
    case kBleed: return bleed_;
    default: return nullptr;
  }
}

UnitEdit* RunPagesBar::Edit(int control) const {
  UnitEdit* edit = PaneEdit(control);
  // Ids the pane does not hold fall through to the trim group, so one lookup covers both sets of
  // edits.
  return edit ? edit : trim_->Edit(control);
}

ImpositionJob* RunPagesBar::ActiveJob() {
  CPageLayoutSet* set = GetActiveLayoutSet();
  // Null when no layout set is active or when its job is not an ImpositionJob. Both callers then
  // leave the model untouched.
  return set ? dynamic_cast<ImpositionJob*>(set->GetJob()) : nullptr;
}

void RunPagesBar::SetParamsEnabled(bool enabled) {
  trim_->setEnabled(enabled);
  for (QWidget* w : {static_cast<QWidget*>(shinglingLabel_), static_cast<QWidget*>(shingling_),
                     static_cast<QWidget*>(correctionLabel_), static_cast<QWidget*>(side_),
                     static_cast<QWidget*>(inmostLabel_), static_cast<QWidget*>(outmostLabel_),
                     static_cast<QWidget*>(bleedLabel_)})
    w->setEnabled(enabled);
  for (UnitEdit* edit : {thickness_, inmost_, outmost_, bleed_}) edit->EnableWindow(enabled);
}

void RunPagesBar::UpdateParamControls() {
  const ImpositionJob* job = ActiveJob();
  // Enabling is settled first. Without a job the controls keep their last values but cannot be
  // used.
  SetParamsEnabled(job != nullptr);
  if (!job) return;
  const RunPageParams& p = job->DefaultParams();
  trim_->Show(p);
  shingling_->setCurrentIndex(ListIndex(p.shinglingMode));
  // Values are written only into rows the mode shows. Hidden rows keep their old text until a
  // later refresh shows them again.
  const ParamRows rows = VisibleRows(p);
  if (rows.paperThickness) {
    thickness_->SetValue(ShownValue(kPaperThickness, p.shinglingStep));
    side_->setCurrentIndex(ListIndex(p.stepCorrection));
  }
  if (rows.creep) {
    inmost_->SetValue(ShownValue(kInmost, p.inmostCreep));
    outmost_->SetValue(ShownValue(kOutmost, p.outmostCreep));
  }
  bleed_->SetValue(ShownValue(kBleed, p.bleed));
  // Visibility is set before LayoutPane runs, because LayoutParams reads the hidden states to
  // decide which rows take space.
  for (QWidget* w :
       {static_cast<QWidget*>(thickness_), static_cast<QWidget*>(correctionLabel_), static_cast<QWidget*>(side_)})
    w->setVisible(rows.paperThickness);
  for (QWidget* w : {static_cast<QWidget*>(inmostLabel_), static_cast<QWidget*>(inmost_),
                     static_cast<QWidget*>(outmostLabel_), static_cast<QWidget*>(outmost_)})
    w->setVisible(rows.creep);
  LayoutPane();
}

void RunPagesBar::Modify(int control, int code) {
  CPageLayoutSet* set = GetActiveLayoutSet();
  const ImpositionJob* job = ActiveJob();
  if (!job) return;
  const RunPageParams& stored = job->DefaultParams();
  std::optional<ParamChange> change;
  // Lists are read by index and the pane's edits by value; every other id is left to the trim
  // group. An empty result builds no operation.
  if (control == kShinglingList) change = ChangeParam(stored, control, shingling_->currentIndex());
  else if (control == kCorrectionSide) change = ChangeParam(stored, control, side_->currentIndex());
  else if (UnitEdit* edit = PaneEdit(control)) change = ChangeParam(stored, control, edit->GetValue(0));
  else change = trim_->Change(stored, control);
  if (!change) return;
  auto operation = std::make_unique<COpModifyTemplateSheet>(set, change->params, change->kind, change->field);
  // MergeableFor turns the edit's notification code into the merge flag, so consecutive spin steps
  // can join one operation. List choices pass 0.
  operation->mergeable = MergeableFor(code);
  // A refused operation leaves the model as it was: show it again.
  if (!ExecuteOperation(std::move(operation))) UpdateParamControls();
}

int RunPagesBar::LayoutParams() {
  const int width = this->width();
  // Width between the margins, never negative on a very narrow pane.
  const int full = std::max(0, width - 2 * kMargin);
  trim_->setGeometry(0, 0, width, trim_->height());
  // LayoutRows places the group's own rows and returns their bottom, where this stack starts.
  const int trimBottom = trim_->LayoutRows();
  // All rows share one height, the taller of a list's and an edit's preferred height, so labels
  // and controls line up.
  const int row = std::max(shingling_->sizeHint().height(), bleed_->sizeHint().height());
  // Each entry gives a height, the gap after it and whether it takes space. tops[i] is the top of
  // entry i: 0 trim line, 1 shingling list, 2 paper thickness, 3 inmost, 4 outmost, 5 shingling
  // line, 6 bleed, 7 bleed line.
  const StackRow rows[] = {
      {kLineHeight, kSectionGap, true},
      {row, kSectionGap, true},
      {row, kGap, !thickness_->isHidden()},
      {row, kGap, !inmost_->isHidden()},
      {row, kGap, !outmost_->isHidden()},
      {kLineHeight, kSectionGap, true},
      {row, kSectionGap, true},
      {kLineHeight, kSectionGap, true},
  };
  const std::vector<int> tops = StackRows(rows, trimBottom);
  trimLine_->setGeometry(0, tops[0], width, kLineHeight);

  int x = kMargin;
  // Puts a widget at the running x and moves x past it plus one gap. A negative width is placed
  // and counted as zero.
  auto place = [&](QWidget* w, int y, int w_) {
    w->setGeometry(x, y, std::max(0, w_), row);
    x += std::max(0, w_) + kGap;
  };
  place(shinglingLabel_, tops[1], shinglingLabel_->sizeHint().width());
  // x - kMargin is the label's width plus one gap, so the list fills the rest of the full width.
  place(shingling_, tops[1], full - (x - kMargin));

  // The paper thickness takes a number's width at most; the side list the
  // rest.
  x = kMargin + kIndent;
  const int label = correctionLabel_->sizeHint().width();
  // Room left for the number and the side list once the indent, spin, label and three gaps are
  // taken. Half of it goes to the number, kept between 32 and 88 pixels. For example, rest 120
  // gives 60, rest 40 gives 32, and rest 300 gives 88.
  const int rest = width - kMargin - x - UnitSpin::kSize - label - 3 * kGap;
  const int number = std::clamp(rest / 2, kMinListWidth / 2, kNumberWidth);
  place(thickness_, tops[2], number);
  // The spin control sits to the right of the thickness edit, so x skips its width before the
  // label.
  x += UnitSpin::kSize + kGap;
  place(correctionLabel_, tops[2], label);
  // The side list fills to the right margin but never narrows below kMinListWidth, even if it then
  // runs past the margin.
  place(side_, tops[2], std::max(kMinListWidth, width - kMargin - x));

  // inmost and outmost one above the other, the edits aligned.
  const int creepLabel = std::max(inmostLabel_->sizeHint().width(), outmostLabel_->sizeHint().width());
  // Both creep rows restart at the same indent, so the equal label widths put the two edits in one
  // column.
  x = kMargin + kIndent;
  place(inmostLabel_, tops[3], creepLabel);
  place(inmost_, tops[3], kNumberWidth);
  x = kMargin + kIndent;
  place(outmostLabel_, tops[4], creepLabel);
  place(outmost_, tops[4], kNumberWidth);

  shinglingLine_->setGeometry(0, tops[5], width, kLineHeight);
  x = kMargin;
  place(bleedLabel_, tops[6], bleedLabel_->sizeHint().width());
  place(bleed_, tops[6], kNumberWidth);
  bleedLine_->setGeometry(0, tops[7], width, kLineHeight);
  return tops.back();
}

void RunPagesBar::OnLayout() {
  // Repainting is held off while every child moves, so the pane is drawn once in its final layout.
  setUpdatesEnabled(false);
  // Kept for ParamsBottom.
  paramsBottom_ = LayoutParams();
  setUpdatesEnabled(true);
}

}  // namespace tessel
