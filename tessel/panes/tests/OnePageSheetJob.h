// A job the pane tests impose: a work file of two A4 pages in the
// document's set, and the job's template holding one Sheetwise Turn sheet
// of one page a side (page 1 on the front, 2 on the back) at the same trim.
// The run pages are left for the test to insert. Also the layouts of a set
// written as one sheet PDF.
#pragma once

#include <memory>
#include <string>

#include "pdfio/Document.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/Signature.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/output/SheetPdf.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel::test {

// The sheet, or null when the work file cannot be added.
inline TemplateSheet* AddOnePageSheetJob(CPageLayoutSet& set, ImpositionJob& job, int fileId) {
  workfile_fixtures::WorkFile file;
  file.pages.resize(2);
  if (!set.AddWorkFile(WriteWorkFixture(NewFixtureFolder(), "two", file), fileId, 0)) return nullptr;
  job.Template().SetTrimWidth(190);
  job.Template().SetTrimHeight(277);
  SignatureRef signature(new Signature(&job.Template()));
  auto owned = std::make_unique<TemplateSheet>(signature.get());
  TemplateSheet* sheet = owned.get();
  sheet->SetPendingDimensions(kSheetwiseTurn, 1, 1);
  sheet->ApplyDimensions(true);
  sheet->SetPageNumber(0, kFront, 1);
  sheet->SetPageNumber(0, kBack, 2);
  signature->AddSheet(std::move(owned));
  job.Template().InsertSignature(signature, -1);
  return sheet;
}

// Every layout of the set as a page of the PDF at `path`.
inline bool WriteSheetPdf(const CPageLayoutSet& set, const std::string& path) {
  PDFIO::Document* document = output::CreateOutputPdf(path.c_str());
  if (!document) return false;
  for (int i = 0; i < set.GetLayoutCount(); ++i) {
    output::CSheetPageWriter writer;
    set.GetLayout(i)->WritePdf(writer, document, i, "");
  }
  return output::SaveOutputPdf(document);
}

}  // namespace tessel::test
