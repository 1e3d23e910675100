// A signature: a named group of press sheets whose page cells carry the
// page numbers 1..n of one folded section. Counted: it starts at 0 and the
// holder that lets go of the last reference destroys it with its sheets.
//
// A signature belongs to one template (its trim size and head position
// apply to its sheets). The template's list sets that link; a signature that
// leaves the list loses it. A clone outside the list (the signature being
// edited, a build instance) keeps the link and must not outlive the template.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/RefCounted.h"
#include "tessel/imposition/TemplateSheet.h"

namespace tessel {

class CKeywordReader;
class DrawingContext;
class ImpositionTemplate;

// The signature's area in the template view, in pixels; its name line
// starts at `top`.
struct ViewBox {
  int top = 0, bottom = 0, left = 0, right = 0;
  friend constexpr bool operator==(const ViewBox&, const ViewBox&) = default;
};

class Signature : public common::RefCounted {
public:
  // Id 0 draws a new id from the process-wide counter.
  explicit Signature(ImpositionTemplate* tpl, int id = 0);
  ~Signature() override;

  // A copy for `tpl` with the same id, name, page count, view box and
  // sequence numbers, whose sheets are clones keeping their ids and numbers.
  common::Ref<Signature> Clone(ImpositionTemplate* tpl) const;

  // The signature block of a template file (TemplateFile.h): the name,
  // then the sheets in list order. Read appends the sheets read and throws
  // KeywordSyntaxError at the reader's line on the first deviation.
  void Write(std::string& out) const;
  void Read(CKeywordReader& reader);

  int Id() const { return id_; }
  ImpositionTemplate* Template() const { return template_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Numbers the build gives each instance, counted from the first and from
  // the last signature.
  int FirstSequence() const { return firstSequence_; }
  int LastSequence() const { return lastSequence_; }
  void SetSequenceNumbers(int fromFirst, int fromLast) {
    firstSequence_ = fromFirst;
    lastSequence_ = fromLast;
  }

  const ViewBox& GetViewBox() const { return viewBox_; }
  // The name on its line at the top of the view box, white when selected,
  // else black (TemplateDrawing.cc).
  void DrawLabel(DrawingContext& dc, bool selected) const;
  void SetViewBox(const ViewBox& box) { viewBox_ = box; }

  // ---- sheets ----
  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  // Out-of-range indexes throw std::out_of_range.
  TemplateSheet& Sheet(int index) const;
  // The sheet with that id, or null.
  TemplateSheet* FindSheet(int id) const;
  int IndexOfSheet(int id) const;  // -1 when absent
  // Takes the sheet, makes it point here, and appends it.
  void AddSheet(std::unique_ptr<TemplateSheet> sheet);
  // Removes and deletes the sheet at that index; an index outside the list
  // throws std::out_of_range and changes nothing.
  void DeleteSheet(int index);

  // Page positions: rows * columns per Single Sided sheet, twice that for
  // the others, summed over the sheets.
  std::int64_t CellCount() const;
  // The number of distinct page numbers over all cells (front numbers, and
  // back numbers unless the sheet is Single Sided); cached until a sheet or
  // a page number changes.
  int PageCount() const;
  void InvalidatePageCount() { pageCount_ = -1; }

  // TemplateSheet::ApplyDimensions on every sheet.
  void ApplyDimensions(bool recompute);

private:
  friend class ImpositionTemplate;
  mutable int pageCount_ = -1;
  std::string name_;
  int id_;
  std::vector<std::unique_ptr<TemplateSheet>> sheets_;
  ImpositionTemplate* template_;
  int firstSequence_ = 0, lastSequence_ = 0;
  ViewBox viewBox_;
};

using SignatureRef = common::Ref<Signature>;

}  // namespace tessel
