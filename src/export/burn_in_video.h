#pragma once
// The pictures of a burn-in clip: each recording's H.264 decoded (libavcodec), scaled to the
// clip's size where its own differs (libswscale), the overlay drawn over the top band of every
// picture (that band converted to RGB32 and back) and the pictures encoded again with libx264,
// at a quality near the recorder's and a speed well above real time on two cores.
// Thread contract: used by one thread; the overlay and the packet receiver are called on it.
// The decoder and encoder run worker threads of their own inside libavcodec.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstddef>
#include <cstdint>
#include <memory>

#include "export/picture_overlay.h"
#include "export/sound_track.h"

namespace zeb::exporting {

// The encoder's settings; the burn-in benchmark gives ffmpeg the same.
inline constexpr char kBurnInPreset[] = "veryfast";
inline constexpr int kBurnInCrf = 20;
inline constexpr int kBurnInBFrames = 0;
// Threads of the decoder and of the encoder: one per processor the process may use, 1 to 16.
int burn_in_threads();

class burn_in_video {
  public:
    // width, height: of the clip's pictures; frame_rate: its nominal rate. overlay may be null
    // (the pictures re-encoded as they are); it must outlive this object.
    burn_in_video(int width, int height, int frame_rate, picture_overlay* overlay, packet_out out);
    ~burn_in_video();
    burn_in_video(const burn_in_video&) = delete;
    burn_in_video& operator=(const burn_in_video&) = delete;

    // Opens the encoder, whose context the stream's parameters are taken from; global_header:
    // the container wants the parameter sets in its header (MP4). 0 or an AVERROR code.
    int open(bool global_header);
    const AVCodecContext* context() const;

    // A new run of frames with a decoder of its own: each recording's stream starts at a key
    // frame with its own parameter sets, and may be of another size.
    bool begin_run();
    // The next frame of the run; pts and duration in ms on the clip's time line, rising. A
    // frame that does not decode is left out, as a player leaves it out.
    bool put(const uint8_t* payload, size_t size, int64_t pts, int64_t duration,
             const frame_telemetry& telemetry);
    // Decodes and encodes what the run's decoder still holds.
    bool end_run();
    // Ends the last run and drains the encoder; no put() after it.
    bool finish();

    // libavcodec's or libswscale's error of the step that failed; 0 while none did (a refusal of
    // the packet receiver is not one).
    int error() const { return m_error; }
    int64_t pictures() const { return m_pictures; }  // handed to the encoder

  private:
    struct state;
    bool decode(const AVPacket* packet);  // nullptr drains the decoder
    bool picture(const AVFrame* decoded);
    bool draw_band(AVFrame* out, const frame_telemetry& telemetry);
    bool encode(const AVFrame* frame);  // nullptr drains the encoder
    bool fail(int err);

    std::unique_ptr<state> m_state;
    int m_width, m_height, m_frame_rate;
    picture_overlay* m_overlay;
    packet_out m_out;
    int m_error = 0;
    int64_t m_pictures = 0;
};

}  // namespace zeb::exporting
