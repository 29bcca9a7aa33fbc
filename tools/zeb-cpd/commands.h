#pragma once
// The subcommands of zeb-cpd, one line each. A command gets the arguments after its name and
// returns the process exit status (see exit_status).

#include <cstdio>
#include <span>
#include <string_view>

namespace zeb::cpd {

using command_args = std::span<const std::string_view>;

enum exit_status : int { exit_ok = 0, exit_unreadable = 1, exit_usage = 2 };

struct command {
    std::string_view name;
    std::string_view usage;    // arguments, for the help text
    std::string_view summary;  // one line
    int (*run)(command_args args);
};

int run_info(command_args args);
int run_dump(command_args args);
int run_play(command_args args);
int run_export(command_args args);

inline constexpr command kCommands[] = {
    {"info", "FILE [--json]", "summary of a recording (--json: as one JSON object)", run_info},
    {"dump", "FILE", "one line per record walked", run_dump},
    {"play",
     "FILE [--mode forward|backward|first|last|step-forward|step-back] [--steps N]\n"
     "                         [--speed -4|-2|1|2|4] [--seek OFFSET] [--sound on|off] [--limit N]",
     "plays through the engine, one line per shown picture", run_play},
    {"export",
     "FILE (--avi OUT.avi | --mkv OUT.mkv | --gpx OUT.gpx | --kml OUT.kml | --csv OUT.csv)...\n"
     "                         export FILE... (--mp4 OUT.mp4 | --mkv OUT.mkv) [--from S] [--to S]\n"
     "                                [--burn-in]",
     "writes the recording as AVI, MP4 or Matroska (pictures copied as they are), its GPS track as "
     "GPX 1.1, its route and G-sensor events as KML 2.2, or every frame's telemetry as CSV; MP4 "
     "and Matroska take a range in seconds from the start and merge several recordings in the "
     "order given; --burn-in draws the date, time, speed and position into their pictures "
     "(encoded again with libx264; recordings of other sizes scaled to the first's)",
     run_export},
};

// The command of that name in kCommands, or nullptr.
const command* find_command(std::string_view name);
// Prints the usage of every command (or of one) to the stream; used by main and the commands.
void print_usage(std::FILE* out, const command* only = nullptr);

}  // namespace zeb::cpd
