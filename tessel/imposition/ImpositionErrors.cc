/*
 * Collects the lines and sheet-mark problems of one build. Finish turns missing image files into
 * lines and counts each line not starting with a blank once, using counted_ so that a later Finish
 * counts only the lines added since.
 */
#include "tessel/imposition/ImpositionErrors.h"

#include <strings.h>

namespace tessel {

void ImpositionErrors::Clear() {
  problems_.clear();
  lines_.clear();
  counted_ = 0;
  errorCount_ = 0;
}

void ImpositionErrors::AddLine(std::string text) { lines_.push_back(std::move(text)); }

void ImpositionErrors::AddLines(const std::vector<std::string>& lines) {
  lines_.insert(lines_.end(), lines.begin(), lines.end());
}

void ImpositionErrors::AddMarkProblem(int kind, const std::string& name) {
  for (const auto& problem : problems_)
    if (problem.kind == kind && strcasecmp(problem.name.c_str(), name.c_str()) == 0) return;
  problems_.push_back({kind, name});
}

int ImpositionErrors::Finish() {
  for (const auto& problem : problems_)
    if (problem.kind == kMissingImageFile) lines_.push_back("Custom image mark file doesn't exist: " + problem.name);
  problems_.clear();
  // Each line is counted once, however often Finish runs.
  for (; counted_ < lines_.size(); ++counted_)
    if (lines_[counted_].empty() || lines_[counted_][0] != ' ') ++errorCount_;
  return errorCount_;
}

}  // namespace tessel
