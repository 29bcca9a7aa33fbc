#pragma once
// Pieces of the benchmarks that time a whole job against a program run in another process
// (cp, cat): a temporary folder for their files, and the fastest wall-clock time of every
// benchmark, by name (CPU time would not compare across processes).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

// A folder made with mkdtemp under the system's temporary folder, removed with what it holds;
// path is empty when it could not be made.
struct temp_folder {
    explicit temp_folder(const std::string& prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    ~temp_folder() {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

class fastest_wall_reporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> fastest;  // by benchmark function name

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                const std::string name = r.run_name.function_name;
                const double t = r.GetAdjustedRealTime();
                if (!fastest.count(name) || t < fastest[name])
                    fastest[name] = t;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace bench
