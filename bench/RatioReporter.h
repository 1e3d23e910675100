// A console reporter that keeps each run's times, so that a benchmark's
// main can print how two runs compare (ours against a reference tool or
// library) after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      real_times[r.benchmark_name()] = r.GetAdjustedRealTime();
      cpu_times[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> real_times;
  std::map<std::string, double> cpu_times;
};

}  // namespace bench
