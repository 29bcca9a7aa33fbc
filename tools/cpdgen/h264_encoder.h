#pragma once
// One libx264 encoder (through libavcodec) for one picture size. Every call encodes exactly one
// picture into one Annex B packet: no B-frames, no look-ahead, one thread, so the output is the
// same on every run. A key picture is an IDR with SPS and PPS in front of it, so that a group
// starting with it decodes on its own. Not thread-safe: one owner thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace zeb::gen {

class h264_encoder {
  public:
    h264_encoder();
    ~h264_encoder();
    h264_encoder(const h264_encoder&) = delete;
    h264_encoder& operator=(const h264_encoder&) = delete;

    // detail: the busy scene, coded at a constant 8 Mbit/s with the tools real footage uses.
    bool open(int width, int height, bool detail, std::string* error);
    // Draws picture `number` and encodes it; `out` receives the packet's bytes.
    bool encode(int number, bool key, std::vector<uint8_t>& out, std::string* error);

    int width() const { return m_width; }
    int height() const { return m_height; }

  private:
    struct context_deleter {
        void operator()(AVCodecContext* p) const;
    };
    struct frame_deleter {
        void operator()(AVFrame* p) const;
    };
    struct packet_deleter {
        void operator()(AVPacket* p) const;
    };
    std::unique_ptr<AVCodecContext, context_deleter> m_context;
    std::unique_ptr<AVFrame, frame_deleter> m_frame;
    std::unique_ptr<AVPacket, packet_deleter> m_packet;
    int m_width = 0;
    int m_height = 0;
    bool m_detail = false;
    int64_t m_pts = 0;
};

}  // namespace zeb::gen
