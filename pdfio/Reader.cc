#include "pdfio/Document.h"

namespace PDFIO {

// Nothing is loaded until the cross-reference reader exists.
const Object* Document::LoadObject(const Object&) { return nullptr; }

}  // namespace PDFIO
