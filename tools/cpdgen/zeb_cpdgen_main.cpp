// zeb-cpdgen: writes record files for tests, benchmarks and demonstrations.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cpd_generator.h"

namespace {

using namespace zeb;
using namespace zeb::gen;

const char kUsage[] =
    "usage: zeb-cpdgen OUTDIR --demo\n"
    "       zeb-cpdgen FILE [--groups N] [--frames N] [--rate R] [--large] [--no-sound]\n"
    "                       [--no-gps] [--detail] [--damage KIND]... [--large-bytes N]\n"
    "                       [--impact MS[,AXIS]]... [--utc-offset MINUTES]\n"
    "       zeb-cpdgen --help\n"
    "\n"
    "--demo          write a set of demo recordings with recorder file names into OUTDIR\n"
    "--groups N      groups of frames, one second each when frames equal the rate (10)\n"
    "--frames N      video frames per group (default: the rate)\n"
    "--rate R        frames per second: 5, 10, 15 or 30 (30)\n"
    "--large         1280 x 1024 pictures instead of 640 x 480\n"
    "--no-sound      no sound records\n"
    "--no-gps        no GPS text in the index records\n"
    "--detail        a busy scene at a bitrate like real footage (slow)\n"
    "--large-bytes N about N bytes made fast by repeating one encoded minute (no damage)\n"
    "--impact MS[,AXIS] a jolt of 0.64 G on axis x (default), y or z, MS milliseconds after\n"
    "                the first frame (may be repeated)\n"
    "--utc-offset M  the GPS sentences' UTC time is M minutes behind the recorder's clock\n"
    "--damage KIND   one of: garbage-first, garbage-between, trailing-garbage, cut, rate-zero,\n"
    "                oversized, sound-at-start, dangling-index (may be repeated)\n";

// The return value is the exit status for wrong usage, so callers can return the call itself; a
// recording that could not be written exits with 1 instead.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "zeb-cpdgen: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Accepts a decimal number only when it fills the whole text and lies within low and high, both
// included: "30x" is refused because parsing stops at the x. A null text stands for a missing
// argument. out is changed only on success.
bool parse_number(const char* text, long long low, long long high, long long& out) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it, so an older value would look
    // like an error.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) {
        return false;
    }
    out = v;
    return true;
}

struct options {
    std::string target;
    bool demo = false;
    int groups = 10;
    // -1 means not given; run_one then takes the rate, which makes each group one second long.
    int frames = -1;
    int rate = 30;
    bool large = false;
    bool sound = true;
    bool gps = true;
    bool detail = false;
    long long large_bytes = -1;
    std::vector<std::string> damage;
    std::vector<impact_plan> impacts;
    int utc_offset_minutes = 0;
};

// "MS" or "MS,x" / "MS,y" / "MS,z".
bool parse_impact(const char* text, impact_plan& out) {
    if (text == nullptr) {
        return false;
    }
    std::string t = text;
    const size_t comma = t.find(',');
    if (comma != std::string::npos) {
        const std::string axis = t.substr(comma + 1);
        if (axis != "x" && axis != "y" && axis != "z") {
            return false;
        }
        // Maps x, y, z to 0, 1, 2. "250,y" gives axis 1 and, once the text is cut at the comma,
        // 250 ms. Without a comma the axis keeps its default.
        out.axis = axis[0] - 'x';
        t.resize(comma);
    }
    long long ms = 0;
    if (!parse_number(t.c_str(), 0, 1LL << 40, ms)) {
        return false;
    }
    out.at_ms = ms;
    return true;
}

// Applies one damage kind to the plan; false for an unknown kind.
bool apply_damage(const std::string& kind, recording_plan& plan) {
    damage_plan& d = plan.damage;
    // 10 groups give 5 here and 4 for garbage-between; a single group gives 0 for both. The plan
    // must have at least one group, because back() and the indexed accesses below have no check of
    // their own.
    const int middle = int(plan.groups.size()) / 2;
    if (kind == "garbage-first") {
        d.garbage_first_sector = true;
    } else if (kind == "garbage-between") {
        d.garbage_after_group = std::max(0, middle - 1);
    } else if (kind == "trailing-garbage") {
        d.trailing_garbage_sectors = 3;
    } else if (kind == "cut") {
        d.cut_group = int(plan.groups.size()) - 1;
        d.cut_frame = plan.groups.back().frames / 2;
    } else if (kind == "rate-zero") {
        // Only the stored rate becomes 0. The frames are still written, and the writer times the
        // group as if the rate were 30.
        plan.groups[size_t(middle)].frame_rate = 0;
    } else if (kind == "oversized") {
        d.oversized_group = middle;
        d.oversized_frame = plan.groups[size_t(middle)].frames / 2;
    } else if (kind == "sound-at-start") {
        plan.groups[0].sound_before = true;
    } else if (kind == "dangling-index") {
        d.dangling_index_at_end = true;
    } else {
        return false;
    }
    return true;
}

// 0 when parsed; otherwise the exit status (1 for --help, which exits 0 after printing).
int parse(int argc, char** argv, options& o, bool& help) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long n = 0;
        // Reads the argument after the option into n and steps over it, but only on success, so
        // each branch can use n right after the call.
        auto number = [&](long long low, long long high) {
            if (!parse_number(value, low, high, n)) {
                return false;
            }
            ++i;
            return true;
        };
        if (a == "--help" || a == "-h") {
            // The remaining arguments are not looked at and no target is needed. The flag is
            // separate because 0 is also the result of a normal parse.
            help = true;
            return 0;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--large") {
            o.large = true;
        } else if (a == "--no-sound") {
            o.sound = false;
        } else if (a == "--no-gps") {
            o.gps = false;
        } else if (a == "--detail") {
            o.detail = true;
        } else if (a == "--groups") {
            if (!number(1, 100000)) {
                return usage_error("--groups needs a number from 1 to 100000");
            }
            o.groups = int(n);
        } else if (a == "--frames") {
            if (!number(1, 256)) {
                return usage_error("--frames needs a number from 1 to 256");
            }
            o.frames = int(n);
        } else if (a == "--rate") {
            // number() has to run first, since the comparisons read the n it sets.
            if (!number(1, 255) || (n != 5 && n != 10 && n != 15 && n != 30)) {
                return usage_error("--rate must be 5, 10, 15 or 30");
            }
            o.rate = int(n);
        } else if (a == "--large-bytes") {
            if (!number(1, 1LL << 42)) {
                return usage_error("--large-bytes needs a positive number of bytes");
            }
            o.large_bytes = n;
        } else if (a == "--impact") {
            impact_plan impact;
            if (!parse_impact(value, impact)) {
                return usage_error("--impact needs milliseconds, optionally with ,x ,y or ,z");
            }
            o.impacts.push_back(impact);
            // parse_impact does not move i, so its value is stepped over here.
            ++i;
        } else if (a == "--utc-offset") {
            // A negative value such as -60 is not taken for an option, because number() has
            // already stepped over it.
            if (!number(-24 * 60, 24 * 60)) {
                return usage_error("--utc-offset needs minutes from -1440 to 1440");
            }
            o.utc_offset_minutes = int(n);
        } else if (a == "--damage") {
            if (value == nullptr) {
                return usage_error("--damage needs a kind");
            }
            // Kept as text, because a kind can only be checked and applied once the plan exists;
            // run_one reports an unknown one.
            o.damage.push_back(value);
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            return usage_error("unknown option " + a);
        } else if (o.target.empty()) {
            o.target = a;
        } else {
            return usage_error("more than one output given: " + a);
        }
    }
    if (o.target.empty()) {
        return usage_error(o.demo ? "--demo needs an output folder" : "no output file given");
    }
    return 0;
}

struct demo_item {
    char kind;
    calendar_time start;
    recording_plan plan;
};

recording_plan demo_plan(int seconds, int rate, bool large, uint32_t seed) {
    // The rate is passed as the frame count too, so each group lasts one second and the group
    // count equals the seconds.
    recording_plan plan = simple_plan(seconds, rate, rate, large);
    plan.seed = seed;
    for (size_t i = 0; i < plan.groups.size(); ++i) {
        // Cycles through 0, 1, 2, 3 so that the field varies between groups.
        plan.groups[i].extra = int(i % 4);
    }
    return plan;
}

std::vector<demo_item> demo_items() {
    std::vector<demo_item> items;
    // A drive with GPS and sound; the receiver loses its fix for a few seconds.
    items.push_back({'C', {2025, 6, 0, 14, 8, 30, 5, 0}, demo_plan(60, 30, false, 1)});
    // back() is the recording pushed last, so each adjustment has to come before the next
    // push_back. Groups are one second long, so this is seconds 40 to 43.
    for (int i = 40; i < 44; ++i) {
        items.back().plan.groups[size_t(i)].gps = gps_kind::void_status;
    }
    // The next continuous file, at 15 frames per second.
    items.push_back({'C', {2025, 6, 0, 14, 8, 31, 5, 0}, demo_plan(45, 15, false, 2)});
    // A sensor event: hard braking in the middle.
    items.push_back({'S', {2025, 6, 0, 14, 9, 12, 40, 0}, demo_plan(30, 30, false, 3)});
    items.back().plan.groups[15].hard_brake = true;
    // A manual event without GPS.
    items.push_back({'P', {2025, 6, 0, 14, 9, 40, 18, 0}, demo_plan(30, 10, false, 4)});
    for (auto& g : items.back().plan.groups) {
        g.gps = gps_kind::none;
    }
    // A 1280 x 1024 recording.
    items.push_back({'C', {2025, 6, 0, 14, 15, 0, 2, 0}, demo_plan(30, 30, true, 5)});
    for (auto& item : items) {
        // The same start also goes into the file name, which keeps the name and the recorded clock
        // in agreement.
        item.plan.start = item.start;
        item.plan.first_timestamp =
            500000 + uint32_t(item.start.hour * 3600 + item.start.minute * 60) * 1000;
    }
    return items;
}

int run_demo(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A folder that already exists is not an error.
    if (ec) {
        std::fprintf(stderr, "zeb-cpdgen: cannot create %s: %s\n", folder.c_str(),
                     ec.message().c_str());
        return 1;
    }
    const std::vector<demo_item> items = demo_items();
    // Sized before any thread starts: each worker writes only to its own elements, and no vector
    // may reallocate while references into it are in use.
    std::vector<std::string> paths(items.size()), errors(items.size());
    std::vector<recording_manifest> manifests(items.size());
    // Elements are char because vector<bool> packs several flags into one byte, and threads
    // setting neighbouring flags would race.
    std::vector<char> ok(items.size(), 0);
    {
        // One thread per recording: each has its own encoders and file.
        std::vector<std::jthread> workers;
        // The jthreads join when workers goes out of scope, so the results may be read only after
        // the closing brace of this block.
        for (size_t i = 0; i < items.size(); ++i) {
            paths[i] =
                (std::filesystem::path(folder) / recorder_file_name(items[i].kind, items[i].start))
                    .string();
            // i is captured by value because the loop goes on while the thread runs; paths[i] is
            // filled in before its thread starts.
            workers.emplace_back([&, i] {
                ok[i] = write_recording(paths[i], items[i].plan, &manifests[i], &errors[i]);
            });
        }
    }
    int status = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!ok[i]) {
            std::fprintf(stderr, "zeb-cpdgen: %s\n", errors[i].c_str());
            // One failed recording does not hide the others: they are still listed, and the exit
            // status is 1.
            status = 1;
            continue;
        }
        std::printf("%s: %lld bytes, %zu groups, %d frames\n", paths[i].c_str(),
                    static_cast<long long>(manifests[i].file_size), manifests[i].groups.size(),
                    manifests[i].total_frames());
    }
    return status;
}

int run_one(const options& o) {
    std::string error;
    // This mode builds its own groups and takes only the target, size, picture size and detail, so
    // the plan options below have no part in it.
    if (o.large_bytes > 0) {
        if (!o.damage.empty()) {
            return usage_error("--large-bytes cannot be combined with --damage");
        }
        if (!write_large_recording(o.target, o.large_bytes, o.large, o.detail, &error)) {
            std::fprintf(stderr, "zeb-cpdgen: %s\n", error.c_str());
            return 1;
        }
        // The target is checked between groups, so the last group usually goes past it.
        std::printf("%s: %lld bytes or more\n", o.target.c_str(), o.large_bytes);
        return 0;
    }
    recording_plan plan = simple_plan(o.groups, o.frames > 0 ? o.frames : o.rate, o.rate, o.large);
    for (auto& g : plan.groups) {
        g.sound_before = o.sound;
        g.gps = o.gps ? gps_kind::valid : gps_kind::none;
        g.detail = o.detail;
    }
    plan.impacts = o.impacts;
    plan.utc_offset_minutes = o.utc_offset_minutes;
    // Damage is applied after the loop over the groups, which would otherwise undo it: with
    // --no-sound, sound-at-start turns sound back on for the first group alone.
    for (const std::string& kind : o.damage) {
        if (!apply_damage(kind, plan)) {
            return usage_error("unknown damage kind " + kind);
        }
    }
    // Tested after all kinds are applied, so their order on the command line does not matter. The
    // list is searched by name because sound_before is also set by ordinary sound.
    if (plan.damage.garbage_first_sector &&
        std::find(o.damage.begin(), o.damage.end(), "sound-at-start") != o.damage.end()) {
        return usage_error("sound-at-start and garbage-first exclude each other");
    }
    recording_manifest m;
    if (!write_recording(o.target, plan, &m, &error)) {
        std::fprintf(stderr, "zeb-cpdgen: %s\n", error.c_str());
        return 1;
    }
    // An index offset of -1 means that the scan found no such record.
    std::printf("%s: %lld bytes, %zu groups, %d frames, first index %lld, last index %lld\n",
                o.target.c_str(), static_cast<long long>(m.file_size), m.groups.size(),
                m.total_frames(), static_cast<long long>(m.first_index_offset),
                static_cast<long long>(m.last_index_offset));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    bool help = false;
    // A status other than 0 comes with its message already printed.
    if (const int status = parse(argc, argv, o, help); status != 0) {
        return status;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The demo has fixed plans and uses nothing from the options but the target folder.
    return o.demo ? run_demo(o.target) : run_one(o);
}
