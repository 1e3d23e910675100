// The decoders known to this library. Filters register here by name (full
// names and their abbreviations); until a decoder exists for a name, data
// filtered with it is refused rather than handed out undecoded.
#include "pdfio/Filters.h"

namespace PDFIO {

Stream* CreateDecodeFilter(Stream*, const Object&, const Object&, int, const StreamInfo&) {
  ThrowUnsupported();
}

}  // namespace PDFIO
