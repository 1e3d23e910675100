/*
 * Finds an operation's imposition job by casting its layout set's job, so a null set, or a job of
 * another kind, yields null.
 */
#include "tessel/imposition/JobOperation.h"

#include "tessel/imposition/ImpositionJob.h"
#include "tessel/model/PageLayoutSet.h"

namespace tessel {

ImpositionJob* JobOperation::JobOf(const CPageLayoutSet* set) {
  return set ? dynamic_cast<ImpositionJob*>(set->GetJob()) : nullptr;
}

ImpositionTemplate* JobOperation::Template() const {
  ImpositionJob* job = Job();
  return job ? &job->Template() : nullptr;
}

}  // namespace tessel
