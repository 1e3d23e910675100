// An imposition template: how the pages of a job are grouped and laid on
// press sheets. It holds the trim size and the direction of the page head,
// the binding method with its nesting settings, the rule for placing a
// partial signature, the ordered list of signatures, an optional custom
// signature tree and the template view's selection.
//
// Counted: 0 after construction; the holder that lets go of the last
// reference destroys it with its lists. It reaches its job through
// ImpositionJobLink; without a job it uses its own trim size, a bleed of 0
// and rebuilds nothing.
//
// Setters check their values first and throw ImpositionValueError, naming
// the field and the value, with nothing changed. The setters marked
// "rebuilds" end by rebuilding the job.
#pragma once

#include <string>
#include <vector>

#include "common/RefCounted.h"
#include "tessel/imposition/ImpositionJobLink.h"
#include "tessel/imposition/Signature.h"
#include "tessel/imposition/SignatureNode.h"
#include "tessel/model/DeviceRect.h"

namespace tessel {

class CKeywordReader;
class FontMetrics;

enum BindingMethod : int {
  kPerfectBound = 0,
  kSaddleStitched = 1,
  kComeAndGo = 2,
  kCutAndStack = 3,
  kCustomBinding = 4,  // the build copies the custom signature tree
};

class ImpositionTemplate : public common::RefCounted {
public:
  static constexpr double kDefaultTrimWidth = 210.0;
  static constexpr double kDefaultTrimHeight = 297.0;
  // How far a page's own trim box may differ from the template's trim size
  // and still be taken in its place: one point.
  static constexpr double kTrimTolerance = 25.4 / 72.0;

  explicit ImpositionTemplate(ImpositionJobLink* job = nullptr);
  ~ImpositionTemplate() override;
  ImpositionTemplate(const ImpositionTemplate&) = delete;
  ImpositionTemplate& operator=(const ImpositionTemplate&) = delete;

  // Back to a new template's values: trim 210 x 297, head 0, no partial
  // signature rule, binding 0 without nesting (limit 2), no signatures, no
  // tree, next signature index 1, no selection. Does not rebuild.
  void Reset();
  // Lets go of every signature and deletes the tree.
  void Clear();

  ImpositionJobLink* Job() const { return job_; }
  void SetJob(ImpositionJobLink* job) { job_ = job; }
  // Rebuilds the job, if there is one.
  void RebuildJob();

  // ---- trim and head ----
  double StoredTrimWidth() const { return trimWidth_; }
  double StoredTrimHeight() const { return trimHeight_; }
  // The trim size all sheet geometry uses: the stored value, or the first
  // run page's own trim box when the job takes the trim from the page and
  // that box is within kTrimTolerance of the stored value.
  double TrimWidth() const;
  double TrimHeight() const;
  // The job's default bleed; 0 without a job, and 0 for a bleed that is
  // negative or not finite, so no page is cut into or made unbounded.
  double Bleed() const;
  // Refuses values that are not finite and above 0; recomputes the sheets;
  // rebuilds.
  void SetTrimWidth(double width);
  void SetTrimHeight(double height);

  // The readers' way in: stores a checked trim size and head position
  // (refused as by the setters) without turning cells, recomputing sheets
  // or rebuilding; the reader's caller rebuilds once the whole block is in.
  void SetStoredTrimAndHead(double width, double height, int head);

  // Quarter turns clockwise of the page head: 0 top, 1 right, 2 bottom,
  // 3 left; the rotation new front cells get.
  int HeadPosition() const { return headPosition_; }
  // Refuses a head outside 0..3. Turns every cell by the difference: front
  // rotations forward, back rotations backward. Rebuilds.
  void SetHeadPosition(int head);

  // ---- binding ----
  int PartialSignaturePosition() const { return partialPosition_; }
  bool PartialFromFirst() const { return partialFromFirst_; }
  // Where the build puts the partial signature: `position` counted from the
  // first signature, or from the last (the build clamps it to the
  // signatures there are). The caller rebuilds.
  void SetPartialSignatureHandling(int position, bool fromFirst);
  int GetBindingMethod() const { return bindingMethod_; }
  bool NestingOn() const { return nesting_; }
  int NestingLimit() const { return nestingLimit_; }
  // Refuses a method outside 0..4 and a nesting limit below 1 (the build
  // divides by it). The caller rebuilds.
  void SetBinding(int method, bool nesting, int nestingLimit);

  // The number the next default signature name "Signature%d" takes.
  int NextSignatureIndex() const { return nextSignatureIndex_; }
  void SetNextSignatureIndex(int index) { nextSignatureIndex_ = index; }

  // ---- selection (0 = none) ----
  int CurrentSignatureId() const { return currentSignatureId_; }
  int CurrentSheetId() const { return currentSheetId_; }
  void SetCurrentSignatureId(int id) { currentSignatureId_ = id; }
  void SetCurrentSheetId(int id) { currentSheetId_ = id; }

  // ---- signatures ----
  const std::vector<SignatureRef>& Signatures() const { return signatures_; }
  int SignatureCount() const { return static_cast<int>(signatures_.size()); }
  // Takes a reference and makes the signature this template's; an index
  // below 0 or not below the count appends, else it goes before that entry.
  // Refuses a missing signature and one whose id is already listed.
  // Rebuilds.
  void InsertSignature(const SignatureRef& signature, int index);
  // The entry with the same id gets `signature`; when that is the current
  // signature and the current sheet is not in the new version, the current
  // sheet becomes none. An id not in the list changes and rebuilds nothing;
  // else rebuilds.
  void ReplaceSignature(const SignatureRef& signature);
  // Removes and lets go of the signature with that id, clearing the
  // selection when it was current. An unknown id changes and rebuilds
  // nothing; else rebuilds.
  void DeleteSignature(int id);

  SignatureRef FindSignature(int id) const;
  int IndexOfSignature(int id) const;  // -1 when absent
  // The current signature; with no current id, the only signature when
  // there is exactly one; else none.
  SignatureRef GetCurrentSignature() const;
  // The current signature's sheet with the current sheet id, or null.
  TemplateSheet* GetCurrentSheet() const;
  // Its index in the current signature, 0 when there is none.
  int GetCurrentSheetIndex() const;
  // The signature with the most pages (the first on ties), or none.
  SignatureRef LargestSignature() const;
  // Among the signatures with at least n pages, the one with the fewest
  // (the first on ties); none when no signature has n pages.
  SignatureRef SmallestSignatureFor(int n) const;

  // ComputeCells on every sheet of every signature.
  void RecomputeSheets();

  // ---- view layout (TemplateViewLayout.cc) ----
  // Lays out `signatures` (the template's own list when null) for a view
  // of width x height pixels at one common scale: the view box of every
  // signature and the screen rectangles of every sheet, cell and mark.
  // Returns the size of the whole drawing. The scale fits the widest sheet
  // into the width (the scroll bar sizes are taken off when the drawing
  // does not fit, and the fit is tried once more), lowers once so that the
  // tallest signature fits into the height, and never lets a cell be
  // smaller than the text "999" in `window`'s font plus 2 pixels. Own
  // signatures are stacked from y = 10; those of a given list each start
  // at y = 10. A width or height of 0 returns (0, 0) and changes nothing;
  // no sheets give (1, 1). Where no scale can be found (a trim size or
  // sheet width that is 0 or not finite) the sheets' rectangles are
  // cleared, so nothing is drawn, and (1, 1) is returned.
  ISize LayoutForView(int width, int height, int vScrollWidth, int hScrollHeight, const FontMetrics& window,
                      const std::vector<SignatureRef>* signatures = nullptr);

  // The custom signature tree ("Custom Binding"), owned.
  SignatureNodeList& CustomTree() { return customTree_; }
  const SignatureNodeList& CustomTree() const { return customTree_; }

  // ---- template block (TemplateFile.h) ----
  // Appends the block: header, signatures with their sheets and cells, and
  // the custom tree when it has a root. Lines end with CR LF.
  void Write(std::string& out) const;
  // Reads one block, replacing the header values and appending the
  // signatures and tree nodes read; callers hand it a fresh or reset
  // template. It does not rebuild the job. The first deviation (or a value
  // the setters refuse) throws KeywordSyntaxError with the reader's line,
  // the template emptied of all signatures and its tree.
  void Read(CKeywordReader& reader);

  // ---- custom tree (SignatureTree.h) ----
  // Appends a node for the signature with that id as the last node at that
  // depth: the last child of the most recent node one level up, a root at
  // depth 0. Throws std::invalid_argument for a depth below 0 or more than
  // one below the deepest path.
  void AddTreeNode(int signatureId, int depth);
  // "TreeNode 1 depth index" for every node in pre-order, the index being
  // that of the node's signature in the list. A node whose signature is no
  // longer listed is left out, its children taking its depth.
  void WriteTreeNodes(std::string& out, const SignatureNodeList& list, int depth) const;

private:
  double EffectiveTrim(double stored, double PageSize::*dimension) const;
  void Adopt(Signature& signature);
  void Leave(Signature& signature);

  double trimWidth_ = kDefaultTrimWidth;
  double trimHeight_ = kDefaultTrimHeight;
  int headPosition_ = 0;
  int partialPosition_ = 0;
  bool partialFromFirst_ = false;
  int bindingMethod_ = kPerfectBound;
  bool nesting_ = false;
  int nestingLimit_ = 2;
  std::vector<SignatureRef> signatures_;
  SignatureNodeList customTree_;
  int nextSignatureIndex_ = 1;
  int currentSignatureId_ = 0;
  int currentSheetId_ = 0;
  ImpositionJobLink* job_;
};

using ImpositionTemplateRef = common::Ref<ImpositionTemplate>;

}  // namespace tessel
