#pragma once
// Writes an AVI (RIFF) file the way a media library with explicit sample numbers does: streams
// with their headers and formats, added when the caller first needs them (also after samples of
// other streams); samples written at a given sample number with flags; an idx1 index.
// Past a size limit the file continues in further 'AVIX' RIFFs (the 2.0 extension): every RIFF
// carries standard indexes (ix##) and every stream a super index (indx); idx1 covers the first
// RIFF. No size written into the file ever exceeds 32 bits.
// The file is written under a temporary name beside the target and only finish() puts it in
// place, so a failed or abandoned file leaves an earlier file of that name as it was.
// Thread contract: one thread at a time; no lock.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "export/output_file.h"

namespace zeb::exporting {

inline constexpr uint32_t kAviKeyFrame = 0x10;  // AVIIF_KEYFRAME

struct avi_stream_info {
    std::string type;     // "vids", "auds" or "txts"
    std::string handler;  // four characters, e.g. "H264"
    uint32_t scale = 1;
    uint32_t rate = 1;         // samples per second = rate / scale
    uint32_t sample_size = 0;  // 0: one chunk is one sample; else bytes per sample
    int32_t quality = -1;
    std::array<int16_t, 4> frame{};  // left, top, right, bottom
    std::string name;                // stream name (strn), at most 63 characters
    std::vector<uint8_t> format;     // strf body, at most 256 bytes
    // Fills a gap in the sample numbers of a stream with sample_size > 0.
    uint8_t fill_byte = 0;
};

struct avi_writer_options {
    // Largest size of one RIFF before the writer starts the next; at least 64 KiB, at most
    // 2 GiB so that every offset relative to a RIFF fits in 32 bits.
    int64_t riff_limit = int64_t(1) << 30;
    // Flush the data to the medium before the file is put in place.
    bool durable = true;
    // Entries of each super index, i.e. the most RIFFs a file may have.
    int max_riffs = 256;
    // About the size the file will reach (a hint; 0: unknown); see output_file::create.
    int64_t expected_size = 0;
};

class avi_writer {
  public:
    static constexpr int kMaxStreams = 4;

    avi_writer() = default;
    avi_writer(const avi_writer&) = delete;
    avi_writer& operator=(const avi_writer&) = delete;

    bool create(const std::string& path, const avi_writer_options& options = {});
    // The new stream's number (0, 1, ... in the order added), or -1 on failure.
    int add_stream(const avi_stream_info& info);
    // Writes the sample(s) at sample number `sample`; numbers below the next one of the stream
    // fail. A gap is filled with empty chunks (sample_size 0) or fill bytes. For sample_size > 0,
    // size must be a multiple of it and the chunk holds size / sample_size samples.
    // With `borrowed`, the data is not copied: the caller keeps it unchanged until flush() (or
    // finish() or abandon()).
    bool write_sample(int stream, int64_t sample, const void* data, uint32_t size, uint32_t flags,
                      bool borrowed = false);
    // Writes out what is pending; afterwards no borrowed data is referenced.
    bool flush() { return m_out.flush() || fail("cannot write"); }
    // Writes the indexes and headers and puts the file in place.
    bool finish();
    // Drops the file; an earlier file of the name stays.
    void abandon() { m_out.abandon(); }

    const std::string& error() const { return m_error.empty() ? m_out.error() : m_error; }
    int stream_count() const { return int(m_streams.size()); }
    int64_t stream_length(int stream) const { return m_streams[size_t(stream)].next_sample; }
    int riff_count() const { return m_riff_number; }

  private:
    struct super_entry {
        uint64_t offset;
        uint32_t size;
        uint32_t duration;
    };
    struct stream_state {
        avi_stream_info info;
        std::string chunk_id;  // "00dc"
        int64_t next_sample = 0;
        int64_t first_riff_samples = 0;
        int64_t riff_samples = 0;  // in the current RIFF
        uint32_t max_chunk = 0;
        std::vector<super_entry> super;
    };
    struct index_entry {
        uint32_t movi_offset;  // of the chunk header, from the current movi list's 'LIST'
        uint32_t size;
        uint32_t flags;
        uint32_t stream;
    };

    bool fail(const std::string& why);
    bool write_chunk(int stream, const void* data, uint32_t size, uint32_t flags, bool borrowed);
    bool make_room(uint32_t size, int stream);
    int64_t pending_index_bytes(int extra_stream) const;
    bool open_riff();
    bool close_riff();
    bool write_body_chunk(const std::string& fourcc, const std::vector<uint8_t>& body);
    bool write_standard_indexes();
    bool write_idx1();
    std::vector<uint8_t> header_list() const;
    std::vector<uint8_t> stream_list(const stream_state& s) const;
    int64_t header_reserve() const;

    output_file m_out;
    avi_writer_options m_options;
    std::string m_error;
    std::vector<stream_state> m_streams;
    std::vector<index_entry> m_entries;                 // of the current RIFF, in file order
    std::array<int64_t, kMaxStreams> m_riff_entries{};  // m_entries per stream
    int m_riff_number = 0;                              // 1 for the first RIFF
    int64_t m_riff_start = 0;
    int64_t m_movi_start = 0;  // the 'LIST' of the current movi list
    bool m_open = false;
};

}  // namespace zeb::exporting
