// A console reporter that keeps each run's times, so that a benchmark's
// main can print how two runs compare (ours against a reference tool or
// library) after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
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

  // Prints, for each size run by both, the processor time of `ours` over that
  // of `reference` after `label` (which takes the size as "%5s").
  void print_cpu_ratios(const char* label, const std::string& ours, const std::string& reference,
                        std::initializer_list<const char*> sizes) {
    print_ratios(cpu_times, ": %6.1fx\n", label, ours, reference, sizes);
  }

  // The same with wall-clock times, for a reference that runs as a process
  // of its own (its processor time is not the benchmark's).
  void print_real_ratios(const char* label, const std::string& ours, const std::string& reference,
                         std::initializer_list<const char*> sizes) {
    print_ratios(real_times, ": %6.3fx\n", label, ours, reference, sizes);
  }

  // Prints, for each size after the first, the processor time of `name` at
  // that size over its time at the size before (sizes growing tenfold: about
  // 10 for work that grows linearly, 1 for work that does not grow).
  void print_cpu_growth(const std::string& name, std::initializer_list<const char*> sizes) {
    print_growth(cpu_times, name, sizes);
  }
  // The same with wall-clock times.
  void print_real_growth(const std::string& name, std::initializer_list<const char*> sizes) {
    print_growth(real_times, name, sizes);
  }

private:
  static void print_growth(const std::map<std::string, double>& times, const std::string& name,
                           std::initializer_list<const char*> sizes) {
    const char* before = nullptr;
    for (const char* n : sizes) {
      const auto a = times.find(name + "/" + n);
      const auto b = before ? times.find(name + "/" + before) : times.end();
      if (a != times.end() && b != times.end() && b->second > 0)
        std::printf("%s, %s / %s: %6.2fx\n", name.c_str(), n, before, a->second / b->second);
      before = n;
    }
  }

  static void print_ratios(const std::map<std::string, double>& times, const char* format, const char* label,
                           const std::string& ours, const std::string& reference,
                           std::initializer_list<const char*> sizes) {
    for (const char* n : sizes) {
      const auto a = times.find(ours + "/" + n);
      const auto b = times.find(reference + "/" + n);
      if (a == times.end() || b == times.end()) continue;
      std::printf(label, n);
      std::printf(format, a->second / b->second);
    }
  }
};

}  // namespace bench
