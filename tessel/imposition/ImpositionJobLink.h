// What a template needs of the imposition job that owns it. The job
// implements this; tests use a counting fake. A template without a job uses
// its own trim size, a bleed of 0 and rebuilds nothing.
#pragma once

#include <optional>

namespace tessel {

struct PageSize {
  double width = 0;
  double height = 0;
};

class ImpositionJobLink {
public:
  virtual ~ImpositionJobLink() = default;

  // Runs the build again after the template changed.
  virtual void Rebuild() = 0;

  // The bleed margin of the job's default run-page parameters, in mm.
  virtual double DefaultBleed() const = 0;

  // When the default run-page parameters take the exact size and position
  // from the page (trim mode 0): the trim box size of the first run page
  // that has a resolved work page, if that page carries a trim box. Only
  // that first page is looked at. Otherwise nothing.
  virtual std::optional<PageSize> FirstPageTrim() const = 0;
};

}  // namespace tessel
