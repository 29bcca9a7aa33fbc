#pragma once
// Helpers of the clip tests (copy and burn-in), checking files from outside with ffprobe and
// ffmpeg: the streams, the MP4 boxes, the frame numbers drawn into the decoded pictures, and the
// frames a range must hold by the clip's rule, restated from the generator's manifests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cpd_generator.h"
#include "export/export_test_support.h"

namespace zeb::exporting::testing {

inline std::string ffprobe(const std::string& args, const std::string& file) {
    testing::command_result r = run_command("ffprobe -v error " + args + " " + shell_quoted(file));
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

inline double ffprobe_number(const std::string& args, const std::string& file) {
    const std::string s = ffprobe(args + " -of csv=p=0", file);
    return s.empty() ? -1 : std::stod(s);
}

// The video track of a file written out by ffmpeg as Annex B H.264, copied (not decoded) into
// `h264`; the caller checks the status and reads the bytes.
inline command_result extract_h264(const std::string& file, const std::string& h264) {
    return run_command("ffmpeg -nostdin -v error -y -i " + shell_quoted(file) +
                       " -map 0:v -c copy -f h264 " + shell_quoted(h264));
}

// ffmpeg decodes the whole file without a word.
inline void expect_decodes_silently(const std::string& file) {
    command_result null =
        run_command("ffmpeg -nostdin -v error -i " + shell_quoted(file) + " -f null -");
    EXPECT_EQ(null.status, 0);
    EXPECT_EQ(null.out, "");
}

// The file's top-level box types in order ("ftyp", "moov", "mdat", ...).
inline std::vector<std::string> top_level_boxes(const std::string& path) {
    const std::vector<uint8_t> b = testing::file_bytes(path);
    std::vector<std::string> types;
    size_t at = 0;
    while (at + 8 <= b.size()) {
        uint64_t size = uint64_t(b[at]) << 24 | uint64_t(b[at + 1]) << 16 |
                        uint64_t(b[at + 2]) << 8 | uint64_t(b[at + 3]);
        types.emplace_back(reinterpret_cast<const char*>(&b[at + 4]), 4);
        if (size == 1 && at + 16 <= b.size()) {
            size = 0;
            for (int i = 0; i < 8; ++i) {
                size = size << 8 | b[at + 8 + size_t(i)];
            }
        }
        if (size < 8) {
            break;
        }
        at += size_t(size);
    }
    return types;
}

// The luma planes of the decoded pictures of a file, in order, each w x h.
inline std::vector<std::vector<uint8_t>> decoded_gray(const std::string& file,
                                                      const std::string& raw, int w, int h) {
    testing::command_result r =
        run_command("ffmpeg -nostdin -v error -y -i " + shell_quoted(file) +
                    " -map 0:v -vsync passthrough -f rawvideo -pix_fmt gray " + shell_quoted(raw));
    EXPECT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> gray = testing::file_bytes(raw);
    std::vector<std::vector<uint8_t>> pictures;
    for (size_t at = 0; at + size_t(w * h) <= gray.size(); at += size_t(w * h)) {
        pictures.emplace_back(gray.begin() + ptrdiff_t(at), gray.begin() + ptrdiff_t(at + w * h));
    }
    return pictures;
}

// The frame numbers drawn into the decoded pictures, in order.
inline std::vector<int> decoded_numbers(const std::string& file, const std::string& raw, int w,
                                        int h) {
    std::vector<int> numbers;
    for (const std::vector<uint8_t>& y : decoded_gray(file, raw, w, h)) {
        numbers.push_back(gen::read_frame_number(y.data(), w, w, h));
    }
    return numbers;
}

// The frames of recordings on one line, restated from their manifests: each recording starts
// where the one before ended (its last frame plus that frame's interval); times count from the
// first group's timestamp.
struct line_frame {
    int64_t time;
    bool key;
    int number;
    int64_t interval;
};

inline std::vector<line_frame> line_of(
    const std::vector<const gen::recording_manifest*>& recordings) {
    std::vector<line_frame> line;
    int64_t offset = 0;
    for (const gen::recording_manifest* m : recordings) {
        const int64_t base = m->groups.front().timestamp;
        int64_t end = 0;
        for (const gen::group_info& g : m->groups) {
            for (const gen::frame_info& f : g.frames) {
                line.push_back({f.timestamp - base + offset, f.key, f.number, 1000 / g.frame_rate});
                end = f.timestamp - base + 1000 / g.frame_rate;
            }
        }
        offset += end;
    }
    return line;
}

struct expected_clip {
    size_t first = 0;  // the clip's first frame on the line
    std::vector<int> numbers;
    int64_t duration_ms = 0;
};

// Frames whose time lies in [from, to), extended back to the key frame at or before `from`; the
// clip lasts to the next frame after its last (or that frame's interval at the very end).
inline expected_clip expected_for(const std::vector<line_frame>& line, int64_t from_us,
                                  std::optional<int64_t> to_us) {
    expected_clip e;
    size_t first = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i].key && line[i].time * 1000 <= from_us) {
            first = i;
        }
    }
    e.first = first;
    size_t end = first;
    while (end < line.size() && (!to_us || line[end].time * 1000 < *to_us)) {
        e.numbers.push_back(line[end].number);
        ++end;
    }
    const int64_t stop =
        end < line.size() ? line[end].time : line.back().time + line.back().interval;
    e.duration_ms = stop - line[first].time;
    return e;
}

}  // namespace zeb::exporting::testing
