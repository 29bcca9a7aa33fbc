#pragma once
// A child process whose files may not grow past a limit: a write past it fails with EFBIG, as
// on a full disk, while the test program keeps its own limit.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace zeb::test_support {

struct child_outcome {
    int exit_code = -1;   // the child's exit status; -1 when it did not start or did not exit
    int wait_status = 0;  // as waitpid gave it
    std::string printed;  // what the child wrote on its standard output
};

// The exit code of a child whose limit could not be set or whose program could not start.
inline constexpr int kChildSetupFailed = 127;

// Runs `body` in a forked child under the limit (SIGXFSZ ignored); the child ends with the
// value body returns. Waits for the child and reads all it prints.
inline child_outcome run_with_file_size_limit(rlim_t limit, const std::function<int()>& body) {
    child_outcome outcome;
    int out[2];
    if (::pipe(out) != 0)
        return outcome;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return outcome;
    }
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
            ::_exit(kChildSetupFailed);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::_exit(body());
    }
    ::close(out[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        outcome.printed.append(buffer, size_t(n));
    ::close(out[0]);
    if (::waitpid(child, &outcome.wait_status, 0) == child && WIFEXITED(outcome.wait_status))
        outcome.exit_code = WEXITSTATUS(outcome.wait_status);
    return outcome;
}

// Runs the program args[0] with the arguments that follow under the limit.
inline child_outcome run_program_with_file_size_limit(rlim_t limit, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return run_with_file_size_limit(limit, [&] {
        ::execv(argv[0], argv.data());
        return kChildSetupFailed;
    });
}

}  // namespace zeb::test_support
