// Runs every "$ zeb-cpd ..." sample of the README on freshly generated demo recordings and
// compares what the program prints with the sample below it, so the README cannot drift.
// In a sample, a line "..." stands for any number of lines, and the leading "N ms" of a play
// line (time since the start of the command) is not compared.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"

#if defined(ZEB_CPD_PATH) && defined(ZEB_CPDGEN_PATH) && defined(ZEB_README_PATH)

namespace zeb {
namespace {

namespace fs = std::filesystem;

struct sample {
    std::string command;  // after "$ "
    std::vector<std::string> expected;
};

// The samples of a README: indented blocks whose first line is "$ zeb-cpd ...".
std::vector<sample> read_samples(const std::string& path) {
    std::ifstream in(path);
    std::vector<sample> samples;
    bool in_sample = false;
    for (std::string line; std::getline(in, line);) {
        const bool indented = line.rfind("    ", 0) == 0;
        if (indented && line.rfind("    $ zeb-cpd ", 0) == 0) {
            samples.push_back({line.substr(6), {}});
            in_sample = true;
        } else if (in_sample && indented) {
            samples.back().expected.push_back(line.substr(4));
        } else {
            in_sample = false;
        }
    }
    return samples;
}

std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Runs the command line in `dir`, with "zeb-cpd" meaning the built program; stdout + stderr.
std::vector<std::string> run_in(const fs::path& dir, const std::string& command, int* status) {
    std::string line = "cd " + shell_quoted(dir.string()) + " && " + shell_quoted(ZEB_CPD_PATH) +
                       command.substr(std::string("zeb-cpd").size()) + " 2>&1";
    std::vector<std::string> lines;
    FILE* p = popen(line.c_str(), "r");
    if (p == nullptr) {
        *status = -1;
        return lines;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        text.append(buf, n);
    }
    const int raw = pclose(p);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::istringstream lines_in(text);
    for (std::string l; std::getline(lines_in, l);) {
        lines.push_back(l);
    }
    return lines;
}

// A play line's leading "   123 ms  " becomes "N ms  "; other lines are kept as they are.
std::string without_elapsed_time(const std::string& line) {
    size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos) {
        return line;
    }
    const size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        ++i;
    }
    if (i == digits || line.compare(i, 5, " ms  ") != 0) {
        return line;
    }
    return "N ms  " + line.substr(i + 5);
}

// Matches the expected lines against the output; "..." matches any run of lines.
bool matches(const std::vector<std::string>& expected, size_t e,
             const std::vector<std::string>& got, size_t g) {
    if (e == expected.size()) {
        return g == got.size();
    }
    if (expected[e] == "...") {
        for (size_t skip = g; skip <= got.size(); ++skip) {
            if (matches(expected, e + 1, got, skip)) {
                return true;
            }
        }
        return false;
    }
    return g < got.size() && without_elapsed_time(expected[e]) == without_elapsed_time(got[g]) &&
           matches(expected, e + 1, got, g + 1);
}

std::string joined(const std::vector<std::string>& lines, size_t at_most) {
    std::string out;
    for (size_t i = 0; i < lines.size() && i < at_most; ++i) {
        out += lines[i] + "\n";
    }
    return out;
}

class ReadmeSamples : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.ok());
        const std::string make = "cd " + shell_quoted(m_dir.string()) + " && " +
                                 shell_quoted(ZEB_CPDGEN_PATH) + " demo --demo >/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }
    const test_support::temp_folder m_folder{"zeb_readme_"};
    const fs::path& m_dir = m_folder.path();
};

TEST_F(ReadmeSamples, everyZebCpdSampleIsWhatTheProgramPrints) {
    const std::vector<sample> samples = read_samples(ZEB_README_PATH);
    ASSERT_GE(samples.size(), 4u) << "the README's zeb-cpd samples were not found";
    for (const sample& s : samples) {
        int status = -1;
        const std::vector<std::string> got = run_in(m_dir, s.command, &status);
        EXPECT_EQ(status, 0) << s.command;
        EXPECT_TRUE(matches(s.expected, 0, got, 0)) << "$ " << s.command << "\nREADME:\n"
                                                    << joined(s.expected, 30) << "program:\n"
                                                    << joined(got, 30);
    }
}

}  // namespace
}  // namespace zeb

#endif
