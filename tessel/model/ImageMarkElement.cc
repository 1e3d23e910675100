#include "tessel/model/ImageMarkElement.h"

#include <algorithm>
#include <filesystem>

#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/UniqueIds.h"

namespace tessel {
namespace {

// A file, not a folder (an empty stored name would name the folder).
bool IsFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace

CImageMarkElement::CImageMarkElement(CPageLayoutSet* owner, const std::string& imagePath, std::uint32_t key,
                                     int separated, int page, double x, double y, int orientation, int sizeType,
                                     int group, int locked)
    : CPageElement(owner, key, page, static_cast<int>(NextUniqueId()), PageElementValues{}),
      imagePath_(imagePath),
      separated_(separated) {
  PageElementValues values;
  values.x = x;
  values.y = y;
  values.transform.Set(orientation, 0, 0, 1.0, 1.0, 0);
  values.sizeType = sizeType;
  values.group = group;
  values.locked = locked;
  Complete(values);
}

CImageMarkElement::CImageMarkElement(CPageLayoutSet* owner, const std::string& imagePath, std::uint32_t key,
                                     int separated, int page, int elementId, const PageElementValues& values)
    : CPageElement(owner, key, page, elementId, values), imagePath_(imagePath), separated_(separated) {
  Complete(values);
}

// The page element part looked for a document work file under the key and
// found none; the image part binds the registry's file instead.
void CImageMarkElement::Complete(const PageElementValues& values) {
  AttachSource();
  Initialise(values);
}

CImageMarkElement::~CImageMarkElement() = default;

ElementRef CImageMarkElement::Clone(int newId) const {
  return ElementRef(new CImageMarkElement(owner_, imagePath_, static_cast<std::uint32_t>(newId), separated_,
                                          pageIndex, newId, Values()));
}

int CImageMarkElement::AttachSource() {
  if (imagePath_.empty() || !owner_) {
    DetachSource();
    return 0;
  }
  // Placement and preview locks leave the old page (Bind gives them to
  // the new one).
  DetachPage();
  // One use per mark: a second attach gives back the first use.
  if (registered_ && imageFile_) owner_->ReleaseImageMarkFile(imageFile_->id);
  DocWorkFileRef file = owner_->AcquireImageMarkFile(imagePath_, workFileId, separated_);
  registered_ = file != nullptr;
  imageFile_ = file;
  return Bind(file);
}

void CImageMarkElement::DetachSource() {
  CPageElement::DetachSource();
  // The use is given back under the id of the file the registry handed
  // out: a mark that shares a file another mark opened has a key of its
  // own, under which the registry would find nothing.
  if (registered_ && owner_ && imageFile_) owner_->ReleaseImageMarkFile(imageFile_->id);
  registered_ = false;
}

void CImageMarkElement::Write(std::string& out, int indent) const {
  const std::string ind(static_cast<std::size_t>(std::clamp(indent, 0, 99)), ' ');
  KeywordLine()
      .Text(ind)
      .Text("BeginElement MRK_IMAGE ")
      .Text(RawKeywordToken(imagePath_, "image mark path"))
      .Text(" ")
      .Int(separated_)
      .Text(" ")
      .Int(pageIndex)
      .WriteTo(out);
  WriteProperties(out, ind);
}

ElementRef CImageMarkElement::Read(CPageLayoutSet* owner, CKeywordReader& reader) {
  std::string path = reader.ReadString();
  const int separated = reader.ReadInt();
  const int page = reader.ReadInt();
  PageElementValues values;
  ReadProperties(reader, values);
  if (!owner) reader.Fail();
  if (!IsFile(path)) {
    // Moved together with the document: the same name in its folder.
    const std::string name = StoredFileName(path);
    const std::string& document = owner->documentPath.empty() ? owner->fileName : owner->documentPath;
    const std::string beside = JoinPath(SplitPath(document, kPathDrive | kPathFolder), name);
    if (document.empty() || name.empty() || !IsFile(beside)) reader.Fail();
    path = beside;
  }
  const std::uint32_t key = NextUniqueId();
  const int id = static_cast<int>(NextUniqueId());
  return ElementRef(new CImageMarkElement(owner, path, key, separated ? 1 : 0, page, id, values));
}

}  // namespace tessel
