#pragma once
// Shared helpers of the export tests: a fresh folder per test, generated recordings, the bytes a
// reader keeps from a recording, and running the installed ffmpeg tools.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "cpd_generator.h"
#include "recfile/file_io.h"
#include "recfile/record_walker.h"

namespace zeb::exporting::testing {

class temp_folder {
  public:
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }
    // Names of the entries, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(m_path)) {
            out.push_back(e.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    test_support::temp_folder m_folder{"zeb_export_"};
    std::string m_path = m_folder.path().string();
};

inline std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

inline std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

struct command_result {
    int status = -1;
    std::string out;  // stdout and stderr together
};

// Runs a shell command line; its words must be quoted by the caller.
inline command_result run_command(const std::string& line) {
    command_result r;
    FILE* p = ::popen((line + " 2>&1").c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        r.out.append(buf, n);
    }
    int raw = ::pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// What a reader keeps from a recording for the video stream: the payloads of the frames of
// usable groups that the group-length rule keeps, with their key flags; and the sound bytes.
struct kept_media {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<bool> keys;
    std::vector<uint8_t> sound;
    std::vector<uint8_t> video_bytes() const {
        std::vector<uint8_t> all;
        for (const auto& f : frames) {
            all.insert(all.end(), f.begin(), f.end());
        }
        return all;
    }
};

// Restated from the outside: frames since key reset at each usable index record and key frame;
// a frame is kept while that count is at most the group length.
inline kept_media kept_by_reader(const std::string& path) {
    kept_media m;
    FileIO file;
    if (!file.open(path)) {
        return m;
    }
    record_walker w(file, file.size(), true);
    walked_record r;
    unsigned since_key = 0, group_length = 0;
    while (w.next(r)) {
        if (r.kind == record_kind::index) {
            since_key = 0;
            group_length = r.index.group_length;
        } else if (r.kind == record_kind::frame && r.frame_in_group >= 0) {
            if (r.frame.key) {
                since_key = 0;
            }
            if (since_key++ <= group_length) {
                m.frames.push_back(w.payload());
                m.keys.push_back(r.frame.key);
            }
        } else if (r.kind == record_kind::sound) {
            m.sound.insert(m.sound.end(), w.payload().begin(), w.payload().end());
        }
    }
    return m;
}

inline std::string make_recording(const temp_folder& dir, const std::string& name,
                                  const gen::recording_plan& plan,
                                  gen::recording_manifest* manifest = nullptr) {
    std::string path = dir / name;
    std::string error;
    EXPECT_TRUE(gen::write_recording(path, plan, manifest, &error)) << error;
    return path;
}

// The lines of a program's output, without their line ends.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

}  // namespace zeb::exporting::testing
