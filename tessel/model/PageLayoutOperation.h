// Every change a user makes to a layout document is an operation: an object
// built with all the values of the edit and handed to the document's undo
// engine (CDocumentTESSEL::Execute), which applies it, keeps it in the undo
// list, merges it into its predecessor where both allow, and later reverts
// or applies it again for Undo and Redo.
//
// The contract with the engine:
// - Apply changes the model and returns non-zero, or returns 0 having
//   changed nothing (the engine then discards the operation). It records
//   afresh, on every run, what its Revert needs: Redo applies the same
//   object again.
// - Revert takes the change back; Apply and Revert alternate, Apply first.
// - Operations name the objects they find again by unique ids, never by
//   pointers, and reserve the ids of what they create when constructed, so
//   a redo re-creates objects under the same ids.
// - They never repaint: they raise the document's refresh requests.
//
// An operation's name is an entry of the catalog section
// "PageLayoutOperations"; its text is what the undo and redo lists show,
// and the entry is the key of merging.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tessel {

class CDocumentTESSEL;
class CPageLayoutOperation;
class CPageLayoutSet;
class CTextCatalogEntry;

// An owning list of operations: the undo list, and an operation's steps.
using COperationList = std::vector<std::unique_ptr<CPageLayoutOperation>>;

// The entries of "PageLayoutOperations" that this library's operations carry.
enum OperationName : int {
  kOpNone = 0,  // the nameless steps of a compound
  kOpAddWorkFiles = 1,
  kOpChangeOrigin = 2,
  kOpNewGuideline = 3,
  kOpDeleteGuideline = 4,
  kOpMoveGuideline = 5,
  kOpModifyGuidelines = 6,
  kOpChangeSelection = 7,
  kOpChangeGutter = 8,
  kOpGotoLayout = 9,
  kOpInsertLayout = 10,
  kOpAddPages = 11,
  kOpMove = 12,
  kOpCopy = 13,
  kOpRotate = 14,
  kOpXMirror = 15,
  kOpYMirror = 16,
  kOpInvert = 17,
  kOpChangeTransparency = 18,
  kOpLock = 19,
  kOpUnlock = 20,
  kOpForward = 21,
  kOpBringToFront = 22,
  kOpBackward = 23,
  kOpSendToBack = 24,
  kOpAlignLeft = 25,
  kOpAlignRight = 26,
  kOpAlignTop = 27,
  kOpAlignBottom = 28,
  kOpCenterVertically = 29,
  kOpCenterHorizontally = 30,
  kOpGroup = 31,
  kOpUngroup = 32,
  kOpDelete = 33,
  kOpChangeSizeType = 34,
  kOpSizeCorrection = 35,
  kOpDefaultSizeType = 36,
  kOpDefaultSizeCorrection = 37,
  kOpDefaultRotation = 38,
  kOpDefaultXMirroring = 39,
  kOpDefaultYMirroring = 40,
  kOpDefaultInverting = 41,
  kOpDefaultTransparency = 42,
  kOpResizeLayout = 43,
  kOpResizeAllLayouts = 44,
  kOpMinimalizeLayout = 45,
  kOpMinimalizeAllLayouts = 46,
  kOpDeleteLayout = 47,
  kOpDefaultXScaling = 48,
  kOpDefaultYScaling = 49,
  kOpXScaling = 50,
  kOpYScaling = 51,
  kOpCrop = 52,
  kOpChangeScreenMode = 53,
  kOpModifyScreen = 54,
  kOpRemoveWorkFiles = 77,
  kOpRotateLayout = 82,
  kOpRotateAllLayouts = 83,
};

class CPageLayoutOperation {
public:
  // `name` is an entry id of "PageLayoutOperations" (kOpNone: nameless);
  // `modifies` says whether applying it changes the document's content.
  CPageLayoutOperation(CPageLayoutSet* set, int name, int modifies);
  // Deletes the steps too.
  virtual ~CPageLayoutOperation();
  CPageLayoutOperation(const CPageLayoutOperation&) = delete;
  CPageLayoutOperation& operator=(const CPageLayoutOperation&) = delete;

  virtual int Apply(CDocumentTESSEL& document) = 0;
  virtual int Revert(CDocumentTESSEL& document) = 0;
  // Non-zero when `other`, executed right after this one, may be merged
  // into it: the same name entry (two nameless operations count as the
  // same) and both built mergeable.
  virtual int CanMerge(const CPageLayoutOperation& other) const;
  // An operation standing for this one followed by `other`, not applied
  // (the model already shows both), or null: the base never merges.
  virtual std::unique_ptr<CPageLayoutOperation> Merge(const CPageLayoutOperation& other) const;
  // The Revert of self-inverse operations: applying them again takes the
  // change back.
  int ApplyAgain(CDocumentTESSEL& document) { return Apply(document); }

  CPageLayoutSet* GetSet() const { return set_; }
  int GetNameId() const { return name_; }
  // The catalog entry of the name, or null for a nameless operation.
  const CTextCatalogEntry* GetNameEntry() const;
  // The text the undo and redo lists show; empty without a name.
  std::string GetName() const;

  // Steps executed into this operation after it (CDocumentTESSEL::
  // ExecuteInCurrent); owned. Only compounds walk them.
  void AddSubOperation(std::unique_ptr<CPageLayoutOperation> step) { subOperations_.push_back(std::move(step)); }
  const COperationList& SubOperations() const { return subOperations_; }

  const int modifies;
  int mergeable = 0;

protected:
  CPageLayoutSet* const set_;
  COperationList subOperations_;

private:
  const int name_;
};

}  // namespace tessel
