// zeb-cpd COMMAND ARGS...: dispatches to the subcommands listed in commands.h.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "commands.h"

namespace zeb::cpd {

// Compares the whole name, case included. The result points into kCommands rather than at a copy,
// and is null for an unknown name.
const command* find_command(std::string_view name) {
    for (const command& c : kCommands) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

void print_usage(std::FILE* out, const command* only) {
    if (only != nullptr) {
        // A string_view need not end in a zero byte, so %.*s gets the length as well, and that
        // length must be an int.
        std::fprintf(out, "usage: zeb-cpd %.*s %.*s\n  %.*s\n", int(only->name.size()),
                     only->name.data(), int(only->usage.size()), only->usage.data(),
                     int(only->summary.size()), only->summary.data());
        return;
    }
    std::fprintf(out, "usage: zeb-cpd COMMAND ARGS...\n\ncommands:\n");
    for (const command& c : kCommands) {
        std::fprintf(out, "  %.*s %.*s\n      %.*s\n", int(c.name.size()), c.name.data(),
                     int(c.usage.size()), c.usage.data(), int(c.summary.size()), c.summary.data());
    }
    std::fprintf(out, "  --help\n      this text\n");
}

// Looks at every argument, so a help flag wins wherever it stands, even after other arguments.
bool asks_for_help(command_args args) {
    for (std::string_view a : args) {
        if (a == "--help" || a == "-h") {
            return true;
        }
    }
    return false;
}

// Output that could not be written (a full disk, a closed pipe) is a failure of the command,
// not a success with lost lines.
int finish_output(int status) {
    // Cleared so that an error flag left by an earlier write, with a flush that now succeeds,
    // reports "write error" instead of an unrelated old errno.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // Saved before fprintf, which may change errno itself.
        const int err = errno;
        std::fprintf(stderr, "zeb-cpd: cannot write the output: %s\n",
                     err != 0 ? std::strerror(err) : "write error");
        // A status that already tells of a failure is kept; only exit_ok is replaced.
        return status == exit_ok ? exit_unreadable : status;
    }
    return status;
}

}  // namespace zeb::cpd

int main(int argc, char** argv) {
    using namespace zeb::cpd;
    // With argc 0 there is no program name to skip, and starting at argv + 1 would put the start
    // of the range past its end.
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) {
        print_usage(stderr);
        return exit_usage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        print_usage(stdout);
        return finish_output(exit_ok);
    }
    if (const command* c = find_command(args[0])) {
        // Drops the command's own name; the vector args must outlive this view of it.
        const command_args rest = command_args(args).subspan(1);
        if (asks_for_help(rest)) {
            print_usage(stdout, c);
            return finish_output(exit_ok);
        }
        // The flush comes after the command has run, so lines still buffered in stdout can affect
        // the exit status.
        return finish_output(c->run(rest));
    }
    std::fprintf(stderr, "zeb-cpd: unknown command '%.*s'\n\n", int(args[0].size()),
                 args[0].data());
    print_usage(stderr);
    return exit_usage;
}
