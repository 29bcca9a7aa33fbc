#pragma once
// Console output plus the CPU time per iteration of every benchmark, by name. With repetitions
// the fastest one stands for the benchmark: other work on the machine only ever adds time.

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench {

class fastest_run_reporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> cpu_time;  // by benchmark function name

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Iteration && !m_fastest.count(name))
                cpu_time[name] = r.GetAdjustedCPUTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min") {
                m_fastest.insert(name);
                cpu_time[name] = r.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

  private:
    std::set<std::string> m_fastest;  // names whose "min" aggregate has been seen
};

}  // namespace bench
