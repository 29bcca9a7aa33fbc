// zeb-cpd export FILE... --avi OUT.avi | --mkv OUT.mkv | --mp4 OUT.mp4 | --gpx OUT.gpx |
// --kml OUT.kml | --csv OUT.csv [--from S] [--to S] [--burn-in]: writes the recording in the
// chosen forms (each at most once, several at a time allowed). MP4 and Matroska take a range and
// several recordings (merged), and --burn-in (the telemetry drawn into their pictures).

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "burn_in_session.h"
#include "commands.h"
#include "export/avi_convert.h"
#include "export/clip_export.h"
#include "export/csv_export.h"
#include "export/gpx_export.h"
#include "export/kml_export.h"
#include "export/recording_walk.h"
#include "export/text_format.h"
#include "recfile/posix_open.h"
#include "recfile/safe_write.h"
#include "text_output.h"

namespace zeb::cpd {

namespace {

using namespace zeb::exporting;

struct export_request {
    std::vector<std::string> files;
    std::string avi, mkv, mp4, gpx, kml, csv;
    clip_range range;  // --from and --to, for MP4 and Matroska
    bool ranged = false;
    bool burn_in = false;  // --burn-in, for MP4 and Matroska
};

int usage(const char* why) {
    std::fprintf(stderr, "zeb-cpd export: %s\n", why);
    print_usage(stderr, find_command("export"));
    return exit_usage;
}

// Seconds with decimals ("12", "3.25") as microseconds; false for anything else.
bool parse_seconds(std::string_view text, int64_t& us) {
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || errno != 0 || !std::isfinite(v) ||
        !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-' || s[0] == '.') ||
        std::fabs(v) > 1e12) {
        return false;
    }
    us = std::llround(v * 1e6);
    return true;
}

// 0 when parsed, else the exit status.
int parse(command_args args, export_request& r) {
    bool has_from = false, has_to = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        std::string* target = a == "--avi"   ? &r.avi
                              : a == "--mkv" ? &r.mkv
                              : a == "--mp4" ? &r.mp4
                              : a == "--gpx" ? &r.gpx
                              : a == "--kml" ? &r.kml
                              : a == "--csv" ? &r.csv
                                             : nullptr;
        if (a == "--from" || a == "--to") {
            bool& given = a == "--from" ? has_from : has_to;
            int64_t us = 0;
            if (i + 1 >= args.size() || !parse_seconds(args[i + 1], us)) {
                return usage("--from and --to need a time in seconds");
            }
            if (given) {
                return usage("each of --from and --to may be given once");
            }
            given = true;
            r.ranged = true;
            ++i;
            if (a == "--from") {
                r.range.from_us = us;
            } else {
                r.range.to_us = us;
            }
        } else if (a == "--burn-in") {
            r.burn_in = true;
        } else if (target != nullptr) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return usage("an output option needs a file name");
            }
            if (!target->empty()) {
                return usage("each output option may be given once");
            }
            *target = std::string(args[++i]);
        } else if (a.size() > 1 && a[0] == '-') {
            return usage("unknown option");
        } else {
            r.files.emplace_back(a);
        }
    }
    if (r.files.empty()) {
        return usage("no recording given");
    }
    if (r.avi.empty() && r.mkv.empty() && r.mp4.empty() && r.gpx.empty() && r.kml.empty() &&
        r.csv.empty()) {
        return usage("no output given");
    }
    if (r.burn_in && r.mp4.empty() && r.mkv.empty()) {
        return usage("--burn-in is for --mp4 and --mkv");
    }
    const bool single_only = !r.avi.empty() || !r.gpx.empty() || !r.kml.empty() || !r.csv.empty();
    if (single_only && (r.files.size() > 1 || r.ranged)) {
        return usage("a range and several recordings are for --mp4 and --mkv only");
    }
    return 0;
}

// Ends the walk at the first usable index record or sound record.
class media_probe : public walk_sink {
  public:
    bool on_group(const walk_group&) override { return found(); }
    bool on_sound(const walked_record&, const uint8_t*) override { return found(); }
    bool has_media() const { return m_found; }

  private:
    bool found() {
        m_found = true;
        return false;
    }
    bool m_found = false;
};

// Looked at once before any output is made, so that every form fails alike and no file is
// written: a recording that cannot be opened, or one with nothing to export (no usable index
// record and no sound record: an empty file, or noise).
int check_recording(const std::string& path) {
    recording_walk walk;
    errno = 0;
    if (!walk.open(path)) {
        std::fprintf(stderr, "zeb-cpd export: cannot open '%s': %s\n", escape_text(path).c_str(),
                     open_failure_text(errno).c_str());
        return exit_unreadable;
    }
    media_probe probe;
    walk.run(probe);
    if (!probe.has_media()) {
        std::fprintf(stderr, "zeb-cpd export: '%s' holds no video or sound: nothing written\n",
                     escape_text(path).c_str());
        return exit_unreadable;
    }
    return exit_ok;
}

int report(const export_result& r, const std::string& path, const std::string& what) {
    if (!r.ok()) {
        std::fprintf(stderr, "zeb-cpd export: %s\n", r.message.c_str());
        // A request that cannot be met is the caller's to change, like a wrong option.
        const bool refused =
            r.status == export_status::bad_range || r.status == export_status::sizes_differ;
        return refused ? exit_usage : exit_unreadable;
    }
    std::printf("%s: %s\n", path.c_str(), what.c_str());
    return exit_ok;
}

}  // namespace

int run_export(command_args args) {
    export_request r;
    if (int status = parse(args, r); status != 0) {
        return status;
    }
    std::unique_ptr<burn_in_session> burn_in;
    if (r.burn_in && !(burn_in = start_burn_in())) {
        std::fprintf(stderr,
                     "zeb-cpd export: --burn-in is not available: this zeb-cpd was built "
                     "without the user interface\n");
        return exit_usage;
    }
    for (const std::string& file : r.files) {
        if (int status = check_recording(file); status != exit_ok) {
            return status;
        }
    }
    const std::string& file = r.files.front();
    log_media_errors_only();
    // A file-size limit must end in a reported write failure, not in a killed process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Ctrl-C or a kill leaves no temporary file behind.
    remove_unfinished_files_on_signals();
    if (!r.avi.empty()) {
        avi_convert_result a = convert_recording_to_avi(file, r.avi);
        std::string what = std::to_string(a.video_frames) + " video frames at " +
                           std::to_string(a.frame_rate) + " fps, " +
                           std::to_string(a.sound_bytes / 8000) + " s of sound, " +
                           std::to_string(a.riffs) + (a.riffs == 1 ? " RIFF" : " RIFFs");
        if (int status = report(a, r.avi, what); status != exit_ok) {
            return status;
        }
    }
    for (const auto& [out, format] :
         {std::pair{&r.mp4, clip_format::mp4}, std::pair{&r.mkv, clip_format::matroska}}) {
        if (out->empty()) {
            continue;
        }
        clip_options options;
        options.format = format;
        options.burn_in = burn_in != nullptr;
        options.overlay = burn_in ? &burn_in->overlay() : nullptr;
        clip_result c = export_clip(r.files, r.range, *out, options);
        std::string what = std::to_string(c.tracks) + " tracks, " + std::to_string(c.video_frames) +
                           " video frames, " + fixed_text(double(c.duration_ms) / 1000, 3) + " s" +
                           (c.has_sound ? " with sound" : "") +
                           (burn_in ? ", telemetry burnt in" : "");
        if (int status = report(c, *out, what); status != exit_ok) {
            return status;
        }
    }
    if (!r.kml.empty()) {
        kml_export_result k = export_kml(file, r.kml);
        std::string what = std::to_string(k.points) + " route points, " + std::to_string(k.events) +
                           (k.events == 1 ? " event" : " events");
        if (int status = report(k, r.kml, what); status != exit_ok) {
            return status;
        }
    }
    if (!r.gpx.empty()) {
        gpx_export_result g = export_gpx(file, r.gpx);
        if (int status = report(g, r.gpx, std::to_string(g.points) + " track points");
            status != exit_ok) {
            return status;
        }
    }
    if (!r.csv.empty()) {
        csv_export_result c = export_csv(file, r.csv);
        if (int status = report(c, r.csv, std::to_string(c.rows) + " frames"); status != exit_ok) {
            return status;
        }
    }
    return exit_ok;
}

}  // namespace zeb::cpd
