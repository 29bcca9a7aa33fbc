#pragma once
// The sound of a clip as one continuous run of 8 kHz mu-law samples from the clip's start: sound
// records are placed at their times, cut to the stretch they may fill, and any gap is filled
// with silence, so that the sound stays in step with the pictures. Encoders turn the run into
// packets: AAC (for MP4) or mu-law as it is (for Matroska).
// Thread contract: each object is used by one thread at a time.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zeb::exporting {

inline constexpr int kSoundRate = 8000;  // samples per second of the record files
inline constexpr uint8_t kMuLawSilence = 0xFF;

// Receives an encoder's packets, their times in the encoder's time base; false ends the export.
using packet_out = std::function<bool(AVPacket* packet, AVRational time_base)>;

class sound_encoder {
  public:
    virtual ~sound_encoder() = default;
    // The next n samples of the run.
    virtual bool put(const uint8_t* mulaw, size_t n) = 0;
    // Encodes what is held and ends the run; no put() after it.
    virtual bool finish() = 0;
    // libavcodec's error of the step that failed; 0 while none did (a refusal of the packet
    // receiver is not one).
    virtual int error() const = 0;
};

// The run's place in time: samples are counted from the clip's start, at kSoundRate.
class sound_timeline {
  public:
    explicit sound_timeline(sound_encoder& out) : m_out(out) {}
    // Places n samples whose first is sample `at`, keeping only those in [begin, end) that come
    // after what is already placed (an overlap keeps the earlier sound); silence fills a gap.
    bool place(int64_t at, const uint8_t* mulaw, size_t n, int64_t begin, int64_t end);
    // Silence up to (not including) sample `to`, when the run is shorter.
    bool fill_to(int64_t to);
    int64_t position() const { return m_position; }

  private:
    sound_encoder& m_out;
    int64_t m_position = 0;  // samples handed to the encoder
};

struct codec_context_free {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using codec_context = std::unique_ptr<AVCodecContext, codec_context_free>;

// AAC-LC, mono, at the recorder's own rate (8 kHz, which AAC-LC has and phones and browsers
// play; a higher rate adds no band and costs encoding time), 32 kbit/s with the fast coder;
// global_header: the container wants the codec's set-up in its header (MP4). Every encoder of one
// export opens it alike, so that their packets form one stream.
inline constexpr int kAacRate = 8000;
codec_context open_aac_context(bool global_header, int* error);

// Sends samples (kAacRate, mono) to an AAC context in whole frames, the first starting at
// sample first_pts of the stream; with partial_end also the last, shorter one. Packets go to
// `out` (in the encoder's time base). drain_aac ends the stream and hands out what is held.
// Both answer 0, an AVERROR code, or 1 when `out` refused a packet.
using aac_packet_out = std::function<bool(AVPacket* packet)>;
int encode_aac(AVCodecContext* c, const float* samples, size_t n, int64_t first_pts,
               bool partial_end, const aac_packet_out& out);
int drain_aac(AVCodecContext* c, const aac_packet_out& out);

// Mu-law at kSoundRate to float samples at kAacRate (libavcodec's decoder, then
// libswresample), appended to `out`; flush() adds what the resampler's filter still holds.
class mulaw_resampler {
  public:
    mulaw_resampler();
    ~mulaw_resampler();
    mulaw_resampler(const mulaw_resampler&) = delete;
    mulaw_resampler& operator=(const mulaw_resampler&) = delete;
    int open();  // 0 or an AVERROR code
    int put(const uint8_t* mulaw, size_t n, std::vector<float>& out);
    int flush(std::vector<float>& out);

  private:
    struct state;
    std::unique_ptr<state> m_state;
};

// The whole run through one AAC encoder on the calling thread. open() makes the codec context,
// whose parameters the stream takes.
class aac_sound_encoder : public sound_encoder {
  public:
    static constexpr int kRate = kAacRate;
    explicit aac_sound_encoder(packet_out out);
    ~aac_sound_encoder() override;
    aac_sound_encoder(const aac_sound_encoder&) = delete;
    aac_sound_encoder& operator=(const aac_sound_encoder&) = delete;
    int open(bool global_header);  // 0 or an AVERROR code
    const AVCodecContext* context() const { return m_encoder.get(); }
    bool put(const uint8_t* mulaw, size_t n) override;
    bool finish() override;
    int error() const override { return m_error; }

  private:
    bool encode_held(bool all);
    bool result(int err);  // err as encode_aac answers it
    aac_packet_out m_to_out;
    packet_out m_out;
    mulaw_resampler m_resampler;
    codec_context m_encoder;
    std::vector<float> m_held;  // resampled samples not yet encoded
    int64_t m_next_pts = 0;     // of m_held's first sample
    int m_error = 0;
};

// Mu-law packets of at most one second, unchanged (Matroska keeps G.711 as it is).
class mulaw_sound_encoder : public sound_encoder {
  public:
    explicit mulaw_sound_encoder(packet_out out);
    ~mulaw_sound_encoder() override;
    mulaw_sound_encoder(const mulaw_sound_encoder&) = delete;
    mulaw_sound_encoder& operator=(const mulaw_sound_encoder&) = delete;
    bool put(const uint8_t* mulaw, size_t n) override;
    bool finish() override { return true; }
    int error() const override { return 0; }

  private:
    packet_out m_out;
    AVPacket* m_packet;
    int64_t m_samples = 0;
};

}  // namespace zeb::exporting
