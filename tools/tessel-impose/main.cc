// tessel-impose --template T.tpl [--bleed MM] [--trim-mode N] [-o SHEETS.pdf] [--save DOC.tsl] WORKFILE...
//
// Imposes work files without the user interface: every page of the work
// files, in order, goes into the run list of a new imposition job with the
// template T.tpl; the options set the job's default run-page parameters.
// The job builds, "Create Imposition" makes the sheet layouts, and all
// layouts go as composite pages into one sheet PDF, which replaces SHEETS.pdf
// only once it is complete. One line per layout goes to standard output:
// name, size in mm, placed pages, mark elements. With --save the imposed
// job is also saved as a layout document, the program's own file.
//
// SHEETS.pdf may not be one of the inputs (also not through a link), nor
// anything but a regular file (a folder, a device, a FIFO); a link is
// written through, and a replaced file keeps its mode. The same holds for
// DOC.tsl, which may not be SHEETS.pdf under any name. An interrupt,
// terminate or hang-up signal removes the file being written. Layouts whose
// pages or marks reach past the sheet are named on standard error as
// warnings; a sheet larger than a PDF page may be is written with a user
// unit, up to 100 m on a side, and a larger one is refused.
//
// Exit status 0 on success; 1 with a message on standard error (a work file
// or template that cannot be read, the build's error lines, a failed
// write), and then no output file is made; 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/Numbers.h"
#include "pdfio/Error.h"
#include "pdfio/Stack.h"
#include "platform/AtomicFile.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/TemplateFile.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/MarkElement.h"
#include "tessel/model/PageContentCheck.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/UiSink.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/WorkFileMessage.h"
#include "tessel/output/SheetPdf.h"

namespace {

using namespace tessel;

struct Options {
  std::string templatePath;
  std::string output;
  std::string document;
  std::vector<std::string> workFiles;
  std::optional<double> bleed;
  std::optional<int> trimMode;
};

constexpr const char* kUsage =
    "usage: tessel-impose --template T.tpl [--bleed MM] [--trim-mode N] [-o SHEETS.pdf] [--save DOC.tsl] "
    "WORKFILE...\n";

[[noreturn]] void UsageError(const std::string& text) {
  std::fprintf(stderr, "tessel-impose: %s\n%s", text.c_str(), kUsage);
  std::exit(2);
}

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "tessel-impose: %s\n", text.c_str());
  std::exit(1);
}

Options ParseCommandLine(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) UsageError(word + " needs a value");
      return argv[++i];
    };
    if (word == "--template") {
      options.templatePath = value();
    } else if (word == "-o") {
      options.output = value();
    } else if (word == "--save") {
      options.document = value();
    } else if (word == "--bleed") {
      const std::string text = value();
      options.bleed = common::ParseDouble(text);
      if (!options.bleed || !(*options.bleed >= 0) || *options.bleed > 1000)
        UsageError("the bleed must be a number of millimetres from 0 to 1000, not \"" + text + "\"");
    } else if (word == "--trim-mode") {
      const std::string text = value();
      options.trimMode = common::ParseInt32(text);
      if (!options.trimMode || *options.trimMode < 0 || *options.trimMode > 2)
        UsageError("the trim mode must be 0, 1 or 2, not \"" + text + "\"");
    } else if (word == "-h" || word == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (word.size() > 1 && word[0] == '-') {
      UsageError("unknown option " + word);
    } else {
      options.workFiles.push_back(word);
    }
  }
  if (options.templatePath.empty()) UsageError("no template (--template)");
  if (options.output.empty() && options.document.empty()) UsageError("no output file (-o) and no document (--save)");
  if (options.workFiles.empty()) UsageError("no work file");
  return options;
}

// Adds every work file to the set and returns the run list's pairs of
// (work-file id, page) in command-line order.
std::vector<int> AddWorkFiles(CPageLayoutSet& set, const std::vector<std::string>& paths) {
  std::vector<int> pairs;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Opened once on its own first, for the reason of a failure.
    CWorkFile* probe = nullptr;
    const int code = OpenWorkFile(paths[i], probe);
    if (code != 0 || !probe) Fail(WorkFileFailureMessage(paths[i], code));
    const auto id = static_cast<std::uint32_t>(i + 1);
    // A separated job goes in by its printed pages, each with all its plates.
    const DocWorkFileRef file = set.AddWorkFile(paths[i], id, probe->separationPages.empty() ? 0 : 1);
    ReleaseWorkFile(probe);
    if (!file) Fail("cannot open the work file \"" + paths[i] + "\"");
    for (std::size_t page = 0; page < file->PageCount(); ++page)
      pairs.insert(pairs.end(), {static_cast<int>(id), static_cast<int>(page)});
  }
  return pairs;
}

ImpositionJob& SetUpJob(CPageLayoutSet& set, const Options& options, const std::vector<int>& pairs) {
  RegisterImpositionEngine();
  if (!set.CreateJob()) Fail("no imposition engine");
  auto* job = dynamic_cast<ImpositionJob*>(set.GetJob());
  ImpositionTemplateRef tpl;
  if (auto error = ImportTemplateFile(options.templatePath, nullptr, tpl)) Fail(*error);
  job->SetTemplate(tpl);
  RunPageParams params = job->DefaultParams();
  if (options.bleed) params.bleed = *options.bleed;
  if (options.trimMode) params.trimMode = *options.trimMode;
  job->SetDefaultParams(params);
  job->InsertRunPages(pairs, -1);
  if (job->Rebuild() == 0 || job->GetErrorCount() > 0) {
    std::string text = "the imposition has errors:";
    for (const std::string& line : job->Errors().Lines()) text += "\n" + line;
    Fail(text);
  }
  if (job->RunPageCount() == 0) Fail("nothing to impose: the work files have no pages");
  if (job->Tree().empty()) Fail("nothing to impose: the template \"" + options.templatePath + "\" makes no signatures");
  return *job;
}

// The inputs are registered before anything is read, so that no writer can
// replace one of them; a refused output is reported before any work. The
// sheets and the job written to one file would leave only the job, so two
// outputs that name one file are refused as well.
void ProtectInputs(const Options& options) {
  platform::AddRunInput(options.templatePath);
  for (const std::string& path : options.workFiles) platform::AddRunInput(path);
  for (const std::string& output : {options.output, options.document}) {
    if (output.empty()) continue;
    try {
      const std::filesystem::path target = platform::ResolvedTarget(output);
      if (auto input = platform::RunInputAt(target)) Fail(platform::RefusedTargetError(output, *input).what());
      if (std::string reason = platform::TargetNotAFileReason(target); !reason.empty())
        Fail("cannot write \"" + output + "\": " + reason);
    } catch (const std::system_error& e) {
      Fail(e.what());
    }
  }
  if (options.output.empty() || options.document.empty()) return;
  try {
    if (platform::SameTarget(options.output, options.document))
      Fail("-o \"" + options.output + "\" and --save \"" + options.document +
           "\" name one file: the sheets and the job need a file each");
  } catch (const std::system_error& e) {
    Fail(e.what());
  }
}

// A sheet past the largest that is written is refused before the file is
// begun.
void CheckSheetSizes(const CPageLayoutSet& set) {
  constexpr double kPointsPerMm = 72 / 25.4;
  for (int i = 0; i < set.GetLayoutCount(); ++i) {
    const CPageLayout& layout = *set.GetLayout(i);
    try {
      output::SheetUserUnit(layout.GetWidth() * kPointsPerMm, layout.GetHeight() * kPointsPerMm);
    } catch (PDFIO_ERROR_CODE) {
      Fail("the sheet " + layout.name + " (" + common::FormatFixed(layout.GetWidth(), 2) + " x " +
           common::FormatFixed(layout.GetHeight(), 2) + " mm) is larger than a sheet PDF can be: 100 m on a side");
    }
  }
}

// The PDF writer makes its file beside the target and renames it over the
// target only when the save is complete.
void WriteSheets(const CPageLayoutSet& set, const std::string& target) {
  CheckSheetSizes(set);
  // A document dropped on an error takes its half-written file with it.
  struct Discard {
    void operator()(PDFIO::Document* document) const {
      document->Discard();
      delete document;
    }
  };
  try {
    std::unique_ptr<PDFIO::Document, Discard> document(output::CreateOutputPdf(target.c_str()));
    if (!document) Fail("cannot write \"" + target + "\": " + output::CreateFailureText());
    for (int i = 0; i < set.GetLayoutCount(); ++i) {
      output::CSheetPageWriter writer;
      set.GetLayout(i)->WritePdf(writer, document.get(), i, "");
    }
    PDFIO::Document* saved = document.release();
    if (!output::SaveOutputPdf(saved)) Fail("cannot write \"" + target + "\"");
  } catch (PDFIO_ERROR_CODE code) {
    Fail("cannot write \"" + target + "\": " + output::OutputErrorText(code));
  } catch (const std::exception& e) {
    Fail("cannot write \"" + target + "\": " + platform::WriteFailureReason(e));
  }
}

void PrintLayouts(const CPageLayoutSet& set) {
  for (int i = 0; i < set.GetLayoutCount(); ++i) {
    const CPageLayout& layout = *set.GetLayout(i);
    int pages = 0, marks = 0;
    const CElementRefList& elements = layout.OwnElements();
    for (std::size_t e = 0; e < elements.GetCount(); ++e) {
      if (dynamic_cast<const CPageElement*>(elements[e])) ++pages;
      if (dynamic_cast<const CMarkElement*>(elements[e])) ++marks;
    }
    std::printf("%s %s x %s mm, %d pages, %d marks\n", layout.name.c_str(),
                common::FormatFixed(layout.GetWidth(), 2).c_str(), common::FormatFixed(layout.GetHeight(), 2).c_str(),
                pages, marks);
  }
}

// What the document has to say goes to standard error; questions get
// their default answer.
class ConsoleSink : public ViewlessUiSink {
public:
  int ShowMessage(const std::string& caption, const std::string& text, const std::string&, int defaultButton, int,
                  int) override {
    std::fprintf(stderr, "tessel-impose: %s: %s\n", caption.c_str(), text.c_str());
    return defaultButton;
  }
  void Beep() override {}
  void ReportFileError(const std::filesystem::path&, const std::string& what) override {
    std::fprintf(stderr, "tessel-impose: %s\n", what.c_str());
  }
  void Warning(const std::string& text) override { std::fprintf(stderr, "tessel-impose: %s\n", text.c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseCommandLine(argc, argv);
  platform::RemoveTemporariesOnSignals();
  ProtectInputs(options);
  try {
    ConsoleSink sink;
    CDocumentTESSEL document(sink);
    CPageLayoutSet& set = document.GetLayoutSet();
    const std::vector<int> pairs = AddWorkFiles(set, options.workFiles);
    ImpositionJob& job = SetUpJob(set, options, pairs);
    job.CreateImposition();
    for (const std::string& line : job.SheetWarnings()) std::fprintf(stderr, "tessel-impose: warning: %s\n", line.c_str());
    // Text labels print the job's name ($job): the name it is saved under,
    // known before the sheets are written.
    if (!options.document.empty()) set.fileName = std::filesystem::path(options.document).filename().string();
    for (const std::string& line : MissingContentLines(set))
      std::fprintf(stderr, "tessel-impose: warning: %s\n", line.c_str());
    if (!options.output.empty()) WriteSheets(set, options.output);
    if (!options.document.empty() && !document.OnSaveDocument(options.document))
      Fail("cannot save the document \"" + options.document + "\"");
    PrintLayouts(set);
  } catch (PDFIO_ERROR_CODE code) {
    Fail(PDFIO::ErrorText(code));
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  PDFIO::ClearStack();
  return 0;
}
