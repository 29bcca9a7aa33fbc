#pragma once
// Reads an AVI file back chunk by chunk, as a strict checker: every chunk on an even offset and
// inside its parent, every idx1 entry and every standard-index entry on a data chunk of its id
// and size, every super-index entry on an index chunk. What it finds goes into `problems`.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zeb::exporting::testing {

struct avi_chunk {
    std::string id;
    int64_t offset = 0;  // of the chunk header
    uint32_t size = 0;
    int riff = 0;  // 0 for the first RIFF
};

struct avi_stream_view {
    std::string type, handler, name;
    uint32_t scale = 0, rate = 0, length = 0, sample_size = 0, quality = 0;
    int16_t frame[4] = {};
    std::vector<uint8_t> format;
    uint32_t super_entries = 0;
};

struct avi_index_entry {
    std::string id;
    int64_t data_offset = 0;  // where the chunk's data starts
    uint32_t size = 0;
    bool key = false;
};

struct avi_file_view {
    std::vector<std::string> problems;
    std::vector<std::string> riff_types;
    std::vector<int64_t> riff_sizes;  // whole RIFF, header included
    uint32_t total_frames = 0;        // avih
    uint32_t odml_frames = 0;         // dmlh
    uint32_t width = 0, height = 0;
    std::vector<avi_stream_view> streams;
    std::vector<avi_chunk> samples;          // data chunks in file order
    std::vector<avi_index_entry> idx1;       // resolved to absolute offsets
    std::vector<avi_index_entry> std_index;  // all ix## entries, in file order
    // Data bytes of the samples of one chunk id suffix stream, e.g. "00dc".
    std::vector<uint8_t> data;  // the whole file
    std::vector<uint8_t> bytes_of(const avi_chunk& c) const {
        return {data.begin() + long(c.offset + 8), data.begin() + long(c.offset + 8 + c.size)};
    }
    std::vector<const avi_chunk*> stream_samples(int stream) const;
};

avi_file_view read_avi(const std::string& path);

}  // namespace zeb::exporting::testing
