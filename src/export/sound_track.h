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

// AAC-LC, mono, at the rate phones and browsers play everywhere; the mu-law is decoded and
// resampled (libswresample) on the way. open() makes the codec context, whose parameters the
// stream takes; global_header: the container wants the codec's set-up in its header (MP4).
class aac_sound_encoder : public sound_encoder {
  public:
    static constexpr int kRate = 16000;  // twice the band of the recorder's sound
    explicit aac_sound_encoder(packet_out out);
    ~aac_sound_encoder() override;
    aac_sound_encoder(const aac_sound_encoder&) = delete;
    aac_sound_encoder& operator=(const aac_sound_encoder&) = delete;
    int open(bool global_header);  // 0 or an AVERROR code
    const AVCodecContext* context() const;
    bool put(const uint8_t* mulaw, size_t n) override;
    bool finish() override;
    int error() const override { return m_error; }

  private:
    struct state;
    bool encode(const AVFrame* frame);  // nullptr drains the encoder
    bool encode_full_frames(bool all);
    bool fail(int err);
    std::unique_ptr<state> m_state;
    packet_out m_out;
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
