// One work file of one A4 page with a 210 x 297 preview, written once per
// process into the private temp folder: the previewed page the layout
// view benchmarks place many times.
#pragma once

#include <string>

#include "pdfio/Stack.h"
#include "platform/TempFolder.h"
#include "tessel/model/SheetPageWriter.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace bench {

inline const std::string& PreviewedPagePath() {
  static const std::string path = [] {
    workfile_fixtures::WorkFile file;
    workfile_fixtures::Page page;
    page.width = 210 * tessel::kPointsPerMillimetre;
    page.height = 297 * tessel::kPointsPerMillimetre;
    workfile_fixtures::Preview preview;
    preview.width = 210;
    preview.height = 297;
    page.previews = {preview};
    file.pages = {page};
    const std::string p = (platform::PrivateTempFolder() / "bench-page.pdf").string();
    workfile_fixtures::WriteWorkFile(p, file);
    PDFIO::ClearStack();
    return p;
  }();
  return path;
}

}  // namespace bench
