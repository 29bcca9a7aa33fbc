// zeb-cpd dump FILE: one line per record walked, payloads read as the player reads them.

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "recfile/posix_open.h"
#include "recfile/record_walker.h"
#include "text_output.h"

namespace zeb::cpd {

namespace {

// Prints the numbers from gps rather than from the record, so the caller must have parsed this
// record's text into it first. The raw text is printed beside them for comparison. A size flag of
// 0 means 640x480, and any other value is shown as 1280x1024.
void print_index(const walked_record& r, const gps_values& gps) {
    const index_header& h = r.index;
    std::printf("%" PRId64
                " index rate=%u size=%s length=%u date=%s ts=%u gps=\"%s\""
                " lat=%.6f lon=%.6f speed=%.2f extra=%u\n",
                r.offset, h.frame_rate, h.picture_size_flag == 0 ? "640x480" : "1280x1024",
                h.group_length, format_date_time(h.date_time, true).c_str(), h.timestamp,
                escape_text(h.gps_text).c_str(), gps.latitude, gps.longitude, gps.speed, h.extra);
}

// The first part leaves the line open after "ts=", and both branches below must close it. A
// negative frame_in_group marks a frame without a usable timestamp: k=0 with time 5000 ends in
// "k=0 ts=5000", k=-1 in "k=-1 ts=none".
void print_frame(const walked_record& r) {
    const frame_header& f = r.frame;
    std::printf("%" PRId64 " frame key=%d size=%u g=%u,%u,%u k=%d ts=", r.offset, f.key ? 1 : 0,
                f.payload_size, f.g_x, f.g_y, f.g_z, r.frame_in_group);
    if (r.frame_in_group >= 0) {
        std::printf("%" PRId64 "\n", r.timestamp);
    } else {
        std::printf("none\n");  // no usable index record before it
    }
}

// The skipped range runs from offset to next_offset. The reason is added only for a damaged
// record, and damaged_kind is looked at only then.
void print_skip(const walked_record& r) {
    std::printf("%" PRId64 " skip to=%" PRId64, r.offset, r.next_offset);
    if (!r.damaged) {
        std::printf("\n");
    } else if (r.damaged_kind == record_kind::index) {
        std::printf(" damaged index record: frame rate 0\n");
    } else {
        std::printf(" damaged frame record: payload size %u above the read buffer\n",
                    r.frame.payload_size);
    }
}

}  // namespace

// Arguments are taken from left to right and the first decisive one wins: help after one file name
// still prints the help, but a second file name before it ends in a usage error. Only a leading
// "--" is refused as an option, so "-x" counts as a file name.
int run_dump(command_args args) {
    const command& self = *find_command("dump");
    std::string path;
    for (std::string_view a : args) {
        if (a == "--help" || a == "-h") {
            print_usage(stdout, &self);
            return exit_ok;
        }
        if (!path.empty() || a.starts_with("--")) {
            std::fprintf(stderr, "zeb-cpd dump: unexpected argument '%s'\n",
                         escape_text(a).c_str());
            print_usage(stderr, &self);
            return exit_usage;
        }
        path = std::string(a);
    }
    if (path.empty()) {
        print_usage(stderr, &self);
        return exit_usage;
    }
    FileIO file;
    // Cleared so that an open that fails without setting errno is not reported with an older
    // error.
    errno = 0;
    if (!file.open(path)) {
        std::fprintf(stderr, "zeb-cpd dump: cannot open '%s': %s\n", escape_text(path).c_str(),
                     open_failure_text(errno).c_str());
        return exit_unreadable;
    }
    const int64_t size = file.size();
    record_walker walker(file, size, true);
    gps_values gps;  // carried from group to group, as the player does
    walked_record r;
    while (walker.next(r)) {
        switch (r.kind) {
            case record_kind::index:
                // Must run before print_index, which prints the values this call leaves in gps.
                parse_gps_text(r.index.gps_text, gps);
                print_index(r, gps);
                break;
            case record_kind::frame:
                print_frame(r);
                break;
            case record_kind::sound:
                std::printf("%" PRId64 " sound ts=%" PRId64 " date=%s\n", r.offset, r.timestamp,
                            format_date_time(r.sound.date_time, true).c_str());
                break;
            case record_kind::skipped:
                print_skip(r);
                break;
        }
    }
    // A cut last record is reported in the closing line but is not a failure: the exit code is the
    // same as for a file that ends on a record.
    if (walker.end() == walk_end::cut) {
        std::printf("end: cut record at %" PRId64 " (file size %" PRId64 ")\n", walker.end_offset(),
                    size);
    } else {
        std::printf("end: file end at %" PRId64 "\n", walker.end_offset());
    }
    return exit_ok;
}

}  // namespace zeb::cpd
