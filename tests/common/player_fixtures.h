#pragma once
// Shared helpers of the media source and player tests: generated recordings in a temporary folder
// and the frames a reader is expected to deliver from them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_folder.h"
#include "cpd_generator.h"
#include "recfile/record_format.h"

namespace zeb::testing {

struct fixture_file {
    std::string path;
    gen::recording_manifest manifest;
};

// The process's fixture folder, removed with everything in it when the test program ends.
inline const std::filesystem::path& temp_folder() {
    static const test_support::temp_folder dir("zeb_player_");
    return dir.path();
}

inline fixture_file make_fixture(const std::string& name, const gen::recording_plan& plan) {
    fixture_file f;
    f.path = (temp_folder() / name).string();
    std::string error;
    EXPECT_TRUE(gen::write_recording(f.path, plan, &f.manifest, &error)) << error;
    return f;
}

// Polls pred every 5 ms; false when it is still false after the limit (a hang guard only).
inline bool wait_until(const std::function<bool()>& pred,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The frames a walker over the file meets, in file order: usable groups only; after a frame that
// claims an oversized payload the reader resynchronises at the next sector-aligned record; a cut
// file ends before the first incomplete frame.
inline std::vector<gen::frame_info> expected_frames(const gen::recording_manifest& m) {
    std::vector<gen::frame_info> out;
    for (const auto& g : m.groups) {
        if (g.damaged)
            continue;
        bool lost = false;
        for (const auto& f : g.frames) {
            if (f.record_offset + kFrameHeaderSize + int64_t(f.payload_size) > m.file_size)
                break;
            if (f.payload_size > kReadBufferSize) {
                lost = true;
                continue;
            }
            if (lost && f.record_offset % kSectorSize != 0)
                continue;
            lost = false;
            out.push_back(f);
        }
    }
    return out;
}

// The groups a reader shows a picture of: usable, with a frame that the file holds whole.
inline std::vector<int64_t> expected_index_offsets(const gen::recording_manifest& m) {
    std::vector<int64_t> out;
    for (const auto& g : m.groups) {
        const bool whole = !g.frames.empty() && !g.frames.front().cut;
        if (!g.damaged && whole)
            out.push_back(g.index_offset);
    }
    return out;
}

// Index of the group holding the frame at frame_offset, -1 when none.
inline int group_of(const gen::recording_manifest& m, int64_t frame_offset) {
    for (size_t i = 0; i < m.groups.size(); ++i) {
        for (const auto& f : m.groups[i].frames) {
            if (f.frame_offset == frame_offset)
                return int(i);
        }
    }
    return -1;
}

}  // namespace zeb::testing
