// The structuring-comment box reader on arbitrary files: it must never
// crash or hang, and a box it returns has finite corners and an area.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "q5/devices/page/DscBBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  if (auto box = q5::read_dsc_bbox(in)) {
    for (double v : {box->llx, box->lly, box->urx, box->ury})
      if (!std::isfinite(v)) std::abort();
    if (!(box->urx - box->llx > 0 && box->ury - box->lly > 0)) std::abort();
  }
  return 0;
}
