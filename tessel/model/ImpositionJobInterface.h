// The imposition job of a job document, as the layout model sees it. The
// job itself (run list, parameters, template, the built signature tree) is
// the imposition engine's; the model only owns it through this interface,
// reads and writes its section of the document, asks it for its counts and
// lets it create the imposed layouts. The engine registers a factory at
// start-up; until it does, no job can be created.
#pragma once

#include <memory>
#include <string>

namespace tessel {

class CKeywordReader;
class CPageLayoutSet;

class ImpositionJobInterface {
public:
  virtual ~ImpositionJobInterface() = default;

  // Reads the job section with the reader positioned at its start. Returns
  // the result of the rebuild that ends the reading (1 built or nothing to
  // build, 0 with errors); throws KeywordSyntaxError with the line of a
  // fault.
  virtual int Read(CKeywordReader& reader) = 0;
  // Appends the job section, each line indented by `indent` blanks and
  // ended with CR LF.
  virtual void Write(std::string& out, int indent) const = 0;

  // Messages of the last build (0: it built).
  virtual int GetErrorCount() const = 0;
  // Signatures of the job's template, and run pages in the run list:
  // "Create Imposition" needs at least one of each and no errors.
  virtual int GetSignatureCount() const = 0;
  virtual int GetRunPageCount() const = 0;

  // Replaces all layouts of the job's set by the imposed sheet layouts of
  // the last build and makes the first one current. Returns 1 when done.
  virtual int CreateImposition() = 0;
};

// Makes the job of a set; the imposition engine installs one.
using ImpositionJobFactory = std::unique_ptr<ImpositionJobInterface> (*)(CPageLayoutSet& set);

// Installs the factory (null removes it) and returns the one before.
ImpositionJobFactory RegisterImpositionJobFactory(ImpositionJobFactory factory);
// A new job for `set` from the installed factory; null without one.
std::unique_ptr<ImpositionJobInterface> MakeImpositionJob(CPageLayoutSet& set);

}  // namespace tessel
