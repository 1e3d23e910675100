// The input side of an imposition: the job's template of signatures and
// press sheets, its run list of work pages and blanks, the default run-page
// parameters and the error list of the last build. The job belongs to a
// layout set and lets its template ask for the effective trim and bleed.
//
// The run list is addressed by 1-based run positions where pages are
// numbered, and by 0-based indices in the editing primitives. Index lists
// are ascending; an index not greater than the one before it stands for the
// run page right after that one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tessel/imposition/ImpositionErrors.h"
#include "tessel/imposition/ImpositionJobLink.h"
#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/RunPage.h"
#include "tessel/imposition/RunPageParams.h"
#include "tessel/imposition/SignatureNode.h"
#include "tessel/model/ImpositionJobInterface.h"
#include "tessel/model/LayoutElement.h"

namespace tessel {

class CKeywordReader;
class CPageLayout;
class CPageElement;
class CPageLayoutSet;
class TemplateSheet;

class ImpositionJob : public ImpositionJobInterface {
public:
  // An empty run list, default parameters and a new template of this job.
  explicit ImpositionJob(CPageLayoutSet* set);
  ~ImpositionJob() override;
  ImpositionJob(const ImpositionJob&) = delete;
  ImpositionJob& operator=(const ImpositionJob&) = delete;

  CPageLayoutSet* Set() const { return set_; }
  ImpositionTemplate& Template() const { return *template_; }
  const ImpositionTemplateRef& TemplateRef() const { return template_; }
  const RunPageParams& DefaultParams() const { return defaults_; }
  const ImpositionErrors& Errors() const { return errors_; }

  // ---- run list ----
  const std::vector<RunPageRef>& RunPages() const { return runPages_; }
  int RunPageCount() const { return static_cast<int>(runPages_.size()); }
  // The run page at a 1-based position; null outside 1..count.
  RunPage* GetRunPage(int position) const;
  // +position when the run page there holds its work page, else -position
  // (a blank, an unresolved page, a position past the list).
  int SignedRunPosition(int position) const;

  // ---- editing primitives ----
  // Each ends with Rebuild and returns its result.
  // `pairs` read two at a time as (work-file id, page): new run pages, the
  // first after the one at `index` (at the end for an index outside the
  // list), each next one after the one before. An odd last number is
  // ignored.
  int InsertRunPages(const std::vector<int>& pairs, int index);
  // n blanks in a row before the run page at `index` (before the first for
  // an index below 0); appended when index is not below the count.
  int InsertBlankRunPages(int index, int n);
  // The run pages at these indices of the list before the call give back
  // their work pages and leave the list. Indices outside the list are
  // skipped.
  int RemoveRunPages(const std::vector<int>& indices);
  // The last n run pages leave the list the same way, the last one first.
  int RemoveLastRunPages(int n);
  // Each run page resolves its work page again and goes where it stands at
  // its index in the growing list (the end when the list is shorter): the
  // inverse of RemoveRunPages with the same indices. Extra entries of the
  // longer list are ignored.
  int InsertRunPageRefs(const std::vector<RunPageRef>& runPages, const std::vector<int>& indices);
  // towardStart: for each index ascending, the run page at index + offset
  // changes place with its predecessor (the first stays first); otherwise,
  // descending, with its successor (the last stays last). Positions outside
  // the list are skipped.
  int MoveRunPages(const std::vector<int>& indices, int offset, bool towardStart);
  // Takes the run pages at `from` out (keeping their order), then inserts
  // them one by one at the indices `to` of the list as it grows again. Only
  // as many pages as both lists name move; indices of `from` outside the
  // list are skipped.
  int MoveRunPagesTo(const std::vector<int>& from, const std::vector<int>& to);

  // ---- template and parameters ----
  // Stores the binding in the template; refused values (a method outside
  // 0..4, a nesting limit below 1) leave the template's binding as it was.
  int SetBinding(int method, bool nestingOn, int nestingLimit, int partialPosition, bool partialFromFirst);
  // Lets go of the old template and makes `replacement` this job's, with
  // its sheets recomputed for this job's trim and bleed. Null is refused.
  int SetTemplate(const ImpositionTemplateRef& replacement);
  // Copies the record into the defaults; with even same as odd set the
  // stored even-page trim position takes the odd-page one. Recomputes the
  // template's sheets.
  int SetDefaultParams(const RunPageParams& params);

  // ---- build ----
  // Checks the template and the run pages, then builds the signature-
  // instance tree with its page, sequence and sheet numbers. Returns 1 when
  // it built or there was nothing to build (no signatures), 0 with errors
  // (the tree is then empty). Cells follow a changed effective trim first.
  int Rebuild();
  const SignatureNodeList& Tree() const { return tree_; }
  // What the document's "Create Imposition" command asks of its job.
  int GetErrorCount() const override { return errors_.ErrorCount(); }
  int GetSignatureCount() const override { return template_->SignatureCount(); }
  int GetRunPageCount() const override { return RunPageCount(); }
  // The checks: messages go to the error list.
  void CheckSignatures();
  void CheckRunPages();
  // The main signature (the largest), how many of it the run list fills and
  // the partial signature for the rest (none when it divides evenly or no
  // signature is large enough). False when there is no main signature with
  // pages.
  bool ChooseSignatures(int& count, SignatureRef& main, SignatureRef& partial) const;
  // Appends the roots of a new instance tree, every node with a clone.
  void BuildSignatureTree(SignatureNodeList& list) const;
  // The distinct signatures a tree would use (hosts only: those with
  // nested signatures).
  void CollectSignatures(std::vector<SignatureRef>& list, bool hostsOnly) const;
  // Page numbers become signed run positions from `first` on; first-
  // sequence numbers count from `counter`.
  void NumberPages(const SignatureNodeList& list, int first, int& counter) const;
  void NumberSignaturesFromLast(const SignatureNodeList& list, int& counter) const;
  // Narrows the page rectangles of every instance of the list by its
  // creep: start for the outermost leaf, one step more per sheet of paper
  // toward the middle; nested instances go on where their host's paper
  // ends. Run pages that opt out keep their rectangles (not their creep).
  void ApplyShingling(const SignatureNodeList& list, double step, double start) const;

  // ---- sheet layouts ----
  // Replaces every layout of the set by the layouts of the last built tree
  // (none after a build with errors) and makes the first one current.
  // Returns 1; 0 without a set.
  int CreateImposition() override;
  // The check of the layouts the last CreateImposition made: a line for
  // each whose placed pages or marks reach past the sheet's edges (too
  // little sheet for the cells, gutters and margins; those parts are cut
  // off on the sheet). They are warnings: the layouts are made anyway.
  const std::vector<std::string>& SheetWarnings() const { return sheetWarnings_; }
  // Appends the layouts of these instances and of those nested in them,
  // depth first, each instance's sheets front before back.
  void CreateImposition(const SignatureNodeList& list);
  // The layout or layouts of one instance sheet; `back` stays null when the
  // back side has no layout of its own (or there is no back side). `k` is
  // the sheet's place in its signature, 0 when it has only one sheet.
  void CreateSheetLayouts(TemplateSheet& sheet, std::unique_ptr<CPageLayout>& front,
                          std::unique_ptr<CPageLayout>& back, int k) const;
  // The page element of one cell side, its side's content origin at (ox,
  // oy) on the layout; null for a blank position.
  ElementRef CreatePageElement(const TemplateSheet& sheet, int cell, int side, double ox, double oy) const;
  // Appends what the sheet's marks make for one side to the layout.
  void CreateSheetMarks(const TemplateSheet& sheet, int side, CPageLayout& layout, double ox, double oy) const;

  // ---- job section ----
  // Reads the job section with the reader at its start and rebuilds: the default
  // parameters, the run list and the template block, in place of what the
  // job held. A syntax error, a work-file index or page outside the set's
  // files included, throws KeywordSyntaxError with its line and leaves an
  // empty run list and a reset template; the default parameters keep what
  // was read. A faulty custom parameter line is no error: the entry keeps
  // a record that is default where the line failed, and the line's number
  // is noted in ParamWarningLines().
  int Read(CKeywordReader& reader) override;
  // Appends the section, each line indented by `indent` blanks and ended
  // with CR LF; Read takes it back to the same job. A run page whose page
  // the set no longer has is written as a blank, so that the document
  // stays readable.
  void Write(std::string& out, int indent) const override;
  // The lines of the faulty custom parameter lines of the last Read.
  const std::vector<int>& ParamWarningLines() const { return paramWarnings_; }

  // The trim box size of the first run page that holds its work page, when
  // the default parameters take the trim from the page (trim mode 0) and
  // that page has a trim box; otherwise nothing.
  std::optional<PageSize> FirstPageTrim() const;
  // The run list or a run page's hold on its work page changed: the first
  // page that holds one is looked for again on the next FirstPageTrim.
  void RunListChanged() { firstHeldKnown_ = false; }

private:
  class Link : public ImpositionJobLink {
  public:
    explicit Link(ImpositionJob& job) : job_(job) {}
    void Rebuild() override { job_.Rebuild(); }
    double DefaultBleed() const override { return job_.defaults_.bleed; }
    std::optional<PageSize> FirstPageTrim() const override { return job_.FirstPageTrim(); }

  private:
    ImpositionJob& job_;
  };

  // Brings what depends on the inputs up to date after a change: the
  // template's cells follow a changed effective trim (an edit of the run
  // list can change the first page, and with it the trim the cells use).
  void FollowInputs();
  void RecomputeSheets();
  void Insert(int index, const RunPageRef& page);
  void Remove(int index);
  // Every run page gives back its work page and leaves the list.
  void ClearRunList();
  static std::vector<int> Normalized(const std::vector<int>& indices);
  void NumberPages(const SignatureNodeList& list, int first, int& counter,
                   const std::unordered_map<const SignatureNode*, int>& nestedPages) const;
  RunPageRef ReadRunPage(CKeywordReader& reader);
  void ReadSection(CKeywordReader& reader);

  CPageLayoutSet* set_;
  Link link_{*this};
  ImpositionTemplateRef template_;
  std::vector<RunPageRef> runPages_;
  RunPageParams defaults_;
  ImpositionErrors errors_;
  SignatureNodeList tree_;
  std::vector<int> paramWarnings_;
  std::vector<std::string> sheetWarnings_;
  PageSize cellTrim_;  // the trim the template's cells were computed for
  // The index of the first run page holding its work page (the list's size
  // when none does), found once per change: every sheet of a layout asks
  // for the trim, and a run list of blanks would be walked each time.
  mutable std::size_t firstHeld_ = 0;
  mutable bool firstHeldKnown_ = false;
};

// Installs the imposition engine's job factory in the layout model, so that
// new job documents and the document reader get an ImpositionJob. Programs
// call it once at start-up.
void RegisterImpositionEngine();

}  // namespace tessel
