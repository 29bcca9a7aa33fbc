// zeb-cpd info FILE [--json]: a summary of one recording.

#include <cinttypes>
#include <cstdio>
#include <string>

#include "commands.h"
#include "recording_summary.h"
#include "text_output.h"
#include "trip_info.h"

namespace zeb::cpd {

namespace {

// Prints a summary of one recording, either as aligned text lines or as one JSON object. run_info
// reads the arguments, has the recording summarised into one recording_summary, and only then
// hands that to a printer, so a file that cannot be opened leaves stdout empty. The small helpers
// turn its fields into text, and each form has its own way of showing a value that is absent:
// "none" in the text, null or an empty array in the JSON.
void append_item(std::string& list, const char* separator, const std::string& item) {
    if (!list.empty()) {
        list += separator;
    }
    list += item;
}

// A zero stamp means no time is known and gives an empty string, which print_text shows as "none"
// and json_stamp as null.
std::string stamp_text(packed_stamp stamp) {
    return stamp == 0 ? std::string() : format_date_time(unpack_stamp(stamp), false);
}

// Any end other than a cut one reads as the file end; end_offset is used only for a cut.
std::string end_text(const recording_summary& s) {
    if (s.end == walk_end::cut) {
        return "cut record at " + std::to_string(s.end_offset);
    }
    return "file end";
}

std::string join_rates(const recording_summary& s) {
    std::string out;
    for (int rate : s.frame_rates) {
        append_item(out, ", ", std::to_string(rate));
    }
    return out.empty() ? "none" : out;
}

std::string join_sizes(const recording_summary& s) {
    std::string out;
    for (const std::string& size : s.picture_sizes) {
        append_item(out, ", ", size);
    }
    return out.empty() ? "none" : out;
}

void print_text(const std::string& path, const recording_summary& s) {
    // Kept in locals because each is both tested for emptiness and passed on as a C string, which
    // must stay valid during the printf.
    std::string start = stamp_text(s.first.stamp);
    std::string end = stamp_text(s.last.stamp);
    std::printf("file:            %s\n", escape_text(path).c_str());
    std::printf("size:            %" PRId64 " bytes\n", s.file_size);
    std::printf("first index:     %" PRId64 "\n", s.first.offset);
    std::printf("last index:      %" PRId64 "\n", s.last.offset);
    std::printf("start:           %s\n", start.empty() ? "none" : start.c_str());
    std::printf("end:             %s\n", end.empty() ? "none" : end.c_str());
    // Whole seconds, then the remainder padded to three digits: 83045 ms prints as "83.045 s",
    // where unpadded it would read 83.45.
    std::printf("duration:        %" PRId64 ".%03d s\n", s.duration_ms / 1000,
                int(s.duration_ms % 1000));
    std::printf("groups:          %" PRId64 "\n", s.groups);
    std::printf("video frames:    %" PRId64 "\n", s.video_frames);
    std::printf("key frames:      %" PRId64 "\n", s.key_frames);
    std::printf("frame rates:     %s\n", join_rates(s).c_str());
    std::printf("picture size:    %s\n", join_sizes(s).c_str());
    std::printf("sound:           %" PRId64 " s\n", s.sound_seconds);
    std::printf("gps:             %s\n", s.has_gps ? "yes" : "no");
    std::printf("damaged records: %" PRId64 "\n", s.damaged_records);
    std::printf("skipped:         %" PRId64 " bytes in %" PRId64 " %s\n", s.skipped_bytes,
                s.skipped_stretches, s.skipped_stretches == 1 ? "stretch" : "stretches");
    std::printf("end of data:     %s\n", end_text(s).c_str());
}

// Brings its own quotes, or a bare null, so the format in print_json must not put quotes around
// it.
std::string json_stamp(packed_stamp stamp) {
    return stamp == 0 ? "null" : json_string(stamp_text(stamp));
}

// The format string and the arguments must stay in step, as they are matched by position alone.
// The string temporaries behind the c_str() calls live until the whole printf call ends. No comma
// stands before the last %s, so the text from trip_json_members has to start with its own when it
// is not empty.
void print_json(const std::string& path, const recording_summary& s) {
    std::string rates, sizes;
    for (int rate : s.frame_rates) {
        append_item(rates, ",", std::to_string(rate));
    }
    for (const std::string& size : s.picture_sizes) {
        // Sizes are text and need quoting, unlike the rates; with no items the brackets in the
        // format still give a valid empty array.
        append_item(sizes, ",", json_string(size));
    }
    std::printf("{\"file\":%s,\"size\":%" PRId64 ",\"first_index_offset\":%" PRId64
                ",\"last_index_offset\":%" PRId64
                ",\"start\":%s,\"end\":%s,\"duration_ms\":%" PRId64 ",\"groups\":%" PRId64
                ",\"video_frames\":%" PRId64 ",\"key_frames\":%" PRId64
                ",\"frame_rates\":[%s],\"picture_sizes\":[%s],\"sound_seconds\":%" PRId64
                ",\"has_gps\":%s,\"damaged_records\":%" PRId64 ",\"skipped_bytes\":%" PRId64
                ",\"skipped_stretches\":%" PRId64 ",\"complete\":%s,\"cut_offset\":%s%s}\n",
                json_string(path).c_str(), s.file_size, s.first.offset, s.last.offset,
                json_stamp(s.first.stamp).c_str(), json_stamp(s.last.stamp).c_str(), s.duration_ms,
                s.groups, s.video_frames, s.key_frames, rates.c_str(), sizes.c_str(),
                s.sound_seconds, s.has_gps ? "true" : "false", s.damaged_records, s.skipped_bytes,
                s.skipped_stretches, s.end == walk_end::cut ? "false" : "true",
                s.end == walk_end::cut ? std::to_string(s.end_offset).c_str() : "null",
                trip_json_members(s).c_str());
}

}  // namespace

int run_info(command_args args) {
    // Dereferenced without a check: "info" has to stay in kCommands, since find_command gives
    // nullptr for an unknown name.
    const command& self = *find_command("info");
    std::string path;
    bool json = false;
    for (std::string_view a : args) {
        if (a == "--help" || a == "-h") {
            // Arguments are taken in order, so help wins over whatever follows it, but not over a
            // bad argument before it.
            print_usage(stdout, &self);
            return exit_ok;
        }
        if (a == "--json") {
            json = true;
        } else if (path.empty() && !a.starts_with("--")) {
            // Only a leading "--" is refused, so a name such as "-x.dat" counts as a file. A
            // second name ends in the error below.
            path = std::string(a);
        } else {
            std::fprintf(stderr, "zeb-cpd info: unexpected argument '%s'\n",
                         escape_text(a).c_str());
            print_usage(stderr, &self);
            return exit_usage;
        }
    }
    // Also reached when the only name given was an empty string.
    if (path.empty()) {
        print_usage(stderr, &self);
        return exit_usage;
    }
    recording_summary summary;
    std::string error;
    if (!summarise_recording(path, summary, error)) {
        std::fprintf(stderr, "zeb-cpd info: cannot open '%s': %s\n", escape_text(path).c_str(),
                     error.c_str());
        return exit_unreadable;
    }
    if (json) {
        print_json(path, summary);
    } else {
        print_text(path, summary);
        // The text form adds the trip lines here, while print_json has them inside its object.
        print_trip_lines(summary);
    }
    // A recording that ends in a cut record still counts as success; only the output tells of the
    // cut.
    return exit_ok;
}

}  // namespace zeb::cpd
