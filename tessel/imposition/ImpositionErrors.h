// The result of the last build of an imposition job: the message lines the
// views show and the problems the sheet marks reported on the way. A line
// that begins with a blank continues the message above it; the error count
// counts the others.
#pragma once

#include <string>
#include <vector>

namespace tessel {

class ImpositionErrors {
public:
  // A custom image mark whose file does not exist.
  static constexpr int kMissingImageFile = 1;

  void Clear();
  void AddLine(std::string text);
  void AddLines(const std::vector<std::string>& lines);
  // Notes a problem of a sheet mark, unless one of the same kind with a
  // name equal but for letter case is noted already.
  void AddMarkProblem(int kind, const std::string& name);
  // Turns every missing image file, in the order noted, into the line
  // "Custom image mark file doesn't exist: <name>" (other kinds give no
  // line), forgets the problems, adds the lines that begin a message to
  // the error count and returns it.
  int Finish();

  const std::vector<std::string>& Lines() const { return lines_; }
  int ErrorCount() const { return errorCount_; }

private:
  struct Problem {
    int kind;
    std::string name;
  };
  std::vector<Problem> problems_;
  std::vector<std::string> lines_;
  std::size_t counted_ = 0;  // lines already in the count
  int errorCount_ = 0;
};

}  // namespace tessel
