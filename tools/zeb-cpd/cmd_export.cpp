// zeb-cpd export FILE --avi OUT.avi | --mkv OUT.mkv | --gpx OUT.gpx | --kml OUT.kml |
// --csv OUT.csv: writes the recording in the chosen forms (each at most once, several at a time
// allowed).

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "export/avi_convert.h"
#include "export/csv_export.h"
#include "export/gpx_export.h"
#include "export/kml_export.h"
#include "export/mkv_export.h"
#include "export/recording_walk.h"
#include "recfile/posix_open.h"
#include "recfile/safe_write.h"
#include "text_output.h"

namespace zeb::cpd {

namespace {

using namespace zeb::exporting;

struct export_request {
    std::string file;
    std::string avi, mkv, gpx, kml, csv;
};

int usage(const char* why) {
    std::fprintf(stderr, "zeb-cpd export: %s\n", why);
    print_usage(stderr, find_command("export"));
    return exit_usage;
}

// 0 when parsed, else the exit status.
int parse(command_args args, export_request& r) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        std::string* target = a == "--avi"   ? &r.avi
                              : a == "--mkv" ? &r.mkv
                              : a == "--gpx" ? &r.gpx
                              : a == "--kml" ? &r.kml
                              : a == "--csv" ? &r.csv
                                             : nullptr;
        if (target != nullptr) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return usage("an output option needs a file name");
            }
            if (!target->empty()) {
                return usage("each output option may be given once");
            }
            *target = std::string(args[++i]);
        } else if (a.size() > 1 && a[0] == '-') {
            return usage("unknown option");
        } else if (r.file.empty()) {
            r.file = std::string(a);
        } else {
            return usage("one recording at a time");
        }
    }
    if (r.file.empty()) {
        return usage("no recording given");
    }
    if (r.avi.empty() && r.mkv.empty() && r.gpx.empty() && r.kml.empty() && r.csv.empty()) {
        return usage("no output given");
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
        return exit_unreadable;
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
    if (int status = check_recording(r.file); status != exit_ok) {
        return status;
    }
    // A file-size limit must end in a reported write failure, not in a killed process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Ctrl-C or a kill leaves no temporary file behind.
    remove_unfinished_files_on_signals();
    if (!r.avi.empty()) {
        avi_convert_result a = convert_recording_to_avi(r.file, r.avi);
        std::string what = std::to_string(a.video_frames) + " video frames at " +
                           std::to_string(a.frame_rate) + " fps, " +
                           std::to_string(a.sound_bytes / 8000) + " s of sound, " +
                           std::to_string(a.riffs) + (a.riffs == 1 ? " RIFF" : " RIFFs");
        if (int status = report(a, r.avi, what); status != exit_ok) {
            return status;
        }
    }
    if (!r.mkv.empty()) {
        mkv_export_result m = export_mkv(r.file, r.mkv);
        std::string what = std::to_string(m.tracks) + " tracks, " + std::to_string(m.video_frames) +
                           " video frames, " + std::to_string(m.sound_records) + " s of sound";
        if (int status = report(m, r.mkv, what); status != exit_ok) {
            return status;
        }
    }
    if (!r.gpx.empty()) {
        gpx_export_result g = export_gpx(r.file, r.gpx);
        if (int status = report(g, r.gpx, std::to_string(g.points) + " track points");
            status != exit_ok) {
            return status;
        }
    }
    if (!r.kml.empty()) {
        kml_export_result k = export_kml(r.file, r.kml);
        std::string what = std::to_string(k.points) + " route points, " + std::to_string(k.events) +
                           (k.events == 1 ? " event" : " events");
        if (int status = report(k, r.kml, what); status != exit_ok) {
            return status;
        }
    }
    if (!r.csv.empty()) {
        csv_export_result c = export_csv(r.file, r.csv);
        if (int status = report(c, r.csv, std::to_string(c.rows) + " frames"); status != exit_ok) {
            return status;
        }
    }
    return exit_ok;
}

}  // namespace zeb::cpd
