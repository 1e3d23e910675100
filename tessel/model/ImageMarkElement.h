// An image mark: a page of a PDF work file placed as a printer's mark (a
// logo, a colour bar, any artwork on every sheet). It behaves as a page
// element for geometry, drawing and output, but names its file by path and
// takes it from the layout set's image-mark registry, which opens each
// (path, separated flag) once and counts the marks that use it.
//
// The inherited workFileId is the key the mark registers under: a unique
// id, the copy's own id for a clone. Each mark holds at most one use of the
// registry at a time, so attaching again and detaching keep the count
// equal to the number of marks attached.
#pragma once

#include <string>

#include "tessel/model/PageElement.h"

namespace tessel {

class CImageMarkElement : public CPageElement {
public:
  // The form of generated marks: a new id, unmirrored, unscaled, not
  // inverted, not transparent, no correction, no crop.
  CImageMarkElement(CPageLayoutSet* owner, const std::string& imagePath, std::uint32_t key, int separated,
                    int pageIndex, double x, double y, int orientation, int sizeType, int group, int locked);
  // The form of records and clones.
  CImageMarkElement(CPageLayoutSet* owner, const std::string& imagePath, std::uint32_t key, int separated,
                    int pageIndex, int id, const PageElementValues& values);
  ~CImageMarkElement() override;

  // The copy bears `id`, which is also its registration key.
  ElementRef Clone(int id) const override;
  int AttachSource() override;
  void DetachSource() override;
  void Write(std::string& out, int indent) const override;
  bool ShowsDocWorkFile(std::uint32_t) const override { return false; }

  // The reader of a MRK_IMAGE record, after the keyword. A file missing at
  // its stored path is looked for under its name beside the layout
  // document (the set's documentPath, else its fileName); found nowhere,
  // the record fails.
  static ElementRef Read(CPageLayoutSet* owner, CKeywordReader& reader);

  const std::string& ImagePath() const { return imagePath_; }
  int Separated() const { return separated_; }
  const DocWorkFileRef& ImageFile() const { return imageFile_; }

private:
  void Complete(const PageElementValues& values);

  std::string imagePath_;
  int separated_;
  DocWorkFileRef imageFile_;
  bool registered_ = false;  // holds one use of the registry
};

}  // namespace tessel
