#pragma once
// Pieces that the libavformat exports share: an owned output context, an owned packet, the
// parameter sets of an Annex B picture, stream set-up and the words for an error code.
// Thread contract: each object is used by one thread at a time.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace zeb::exporting {

inline constexpr AVRational kMs{1, 1000};

// The system's words for a libavformat error code ("No space left on device").
std::string av_reason(int error);

// Owns an output format context and its I/O; the file is closed before the owner reports. Each
// call answers libavformat's result: 0 or more when it went well, else an AVERROR code.
class output_context {
  public:
    output_context() = default;
    output_context(const output_context&) = delete;
    output_context& operator=(const output_context&) = delete;
    ~output_context() { close(); }
    AVFormatContext* get() const { return m_ctx; }
    // format: a muxer's short name ("matroska", "mp4").
    int allocate(const char* format, const std::string& path);
    // Opens an existing empty file (the output file's temporary one) for writing.
    int open_io(const std::string& path);
    // avio_closep's result: the last buffered writes can fail here.
    int close();

  private:
    AVFormatContext* m_ctx = nullptr;
};

struct packet_owner {
    packet_owner() = default;
    packet_owner(const packet_owner&) = delete;
    packet_owner& operator=(const packet_owner&) = delete;
    ~packet_owner() { av_packet_free(&p); }
    AVPacket* p = av_packet_alloc();
};

// The SPS and PPS NAL units of an Annex B picture, each behind a four-byte start code.
std::vector<uint8_t> parameter_sets(const std::vector<uint8_t>& picture);

// A new stream of that type and codec with a millisecond time base; nullptr when out of memory.
AVStream* add_stream(AVFormatContext* ctx, AVMediaType type, AVCodecID codec);

// Copies bytes into the parameters' extradata (with libavcodec's padding); nothing for none.
// False when out of memory.
bool set_extradata(AVCodecParameters* par, const std::vector<uint8_t>& bytes);

// Bytes that an MP4 index (moov) of tracks with these sample counts cannot exceed, for the
// muxer's moov_size: per sample at most a size (4), a time-to-sample entry (8), a 64-bit chunk
// offset (8) and a sample-to-chunk entry (12), for video also a sync entry (4) and a
// composition offset (8); and room for the headers, sample descriptions and metadata.
int64_t mp4_index_bound(int64_t video_samples, int64_t other_samples);

// Reads size bytes at offset of a file; false with errno set (0 for a file that ended early).
bool read_file_bytes(const std::string& path, int64_t at, uint32_t size, std::vector<uint8_t>& out);

}  // namespace zeb::exporting
