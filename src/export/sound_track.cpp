/*
 * Turns scattered mu-law sound records into one gapless run of samples and encodes that run as
 * packets. sound_timeline trims the records, pads gaps with silence and feeds a sound_encoder.
 * aac_sound_encoder resamples into m_held, sends whole frames from there to libavcodec and keeps
 * the remainder for the next put(), while mulaw_sound_encoder wraps the bytes in packets directly.
 * For AAC, open() must succeed before put(), and finish() comes last. In the AAC helpers 0 means
 * done, a negative value is an AVERROR code and 1 means the packet receiver refused.
 */
#include "export/sound_track.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <vector>

namespace zeb::exporting {

namespace {

// The pointer arrives by value, so av_frame_free nulls only this parameter.
struct frame_free {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct packet_free {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct swr_free_ctx {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

constexpr size_t kSilenceStep = kSoundRate;

}  // namespace

// With m_position 8000, a record of 400 samples at 7900 and an end of 8200, from is 8000 and to is
// 8200: the first 100 samples are skipped and 200 are put. A record with nothing left after
// clipping counts as success and leaves the position alone.
bool sound_timeline::place(int64_t at, const uint8_t* mulaw, size_t n, int64_t begin, int64_t end) {
    int64_t from = std::max({at, begin, m_position});
    int64_t to = std::min(at + int64_t(n), end);
    if (from >= to) {
        return true;
    }
    // The gap goes first because the encoder only appends: a sample's time is its place in the
    // run.
    if (!fill_to(from)) {
        return false;
    }
    if (!m_out.put(mulaw + (from - at), size_t(to - from))) {
        return false;
    }
    m_position = to;
    return true;
}

// A gap of 20000 samples goes out as 8000, 8000 and 4000. The position moves after each accepted
// piece, so it stays right when a later one fails. A target at or before the position does
// nothing.
bool sound_timeline::fill_to(int64_t to) {
    static const std::vector<uint8_t> silence(kSilenceStep, kMuLawSilence);
    while (m_position < to) {
        const size_t n = size_t(std::min<int64_t>(to - m_position, int64_t(kSilenceStep)));
        if (!m_out.put(silence.data(), n)) {
            return false;
        }
        m_position += int64_t(n);
    }
    return true;
}

// --- AAC ---

codec_context open_aac_context(bool global_header, int* error) {
    const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_AAC);
    codec_context c(enc != nullptr ? avcodec_alloc_context3(enc) : nullptr);
    if (!c) {
        *error = enc == nullptr ? AVERROR_ENCODER_NOT_FOUND : AVERROR(ENOMEM);
        return nullptr;
    }
    // Planar float is what libavcodec's AAC encoder takes and what mulaw_resampler delivers.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = kAacRate;
    av_channel_layout_default(&c->ch_layout, 1);
    c->bit_rate = 32000;
    // One tick is one sample, so the pts set in encode_aac are plain sample counts.
    c->time_base = AVRational{1, kAacRate};
    if (global_header) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    // The fast coder: telephone sound gains nothing from the slower search.
    av_dict_set(&options, "aac_coder", "fast", 0);
    *error = avcodec_open2(c.get(), enc, &options);
    // avcodec_open2 leaves the options it did not recognise in the dictionary, which the caller
    // has to free.
    av_dict_free(&options);
    return *error < 0 ? nullptr : std::move(c);
}

namespace {

// Sends one frame (nullptr: the end) and hands out the packets it completes.
int send_aac(AVCodecContext* c, const AVFrame* frame, AVPacket* packet, const aac_packet_out& out) {
    int err = avcodec_send_frame(c, frame);
    if (err < 0) {
        return err;
    }
    // One frame may complete no packet or several, so this reads until the encoder has no more to
    // give.
    while ((err = avcodec_receive_packet(c, packet)) >= 0) {
        const bool taken = out(packet);
        av_packet_unref(packet);
        if (!taken) {
            return 1;
        }
    }
    // EAGAIN means the encoder wants another frame and EOF that draining is complete; both are the
    // normal end of the loop.
    return err == AVERROR(EAGAIN) || err == AVERROR_EOF ? 0 : err;
}

}  // namespace

int encode_aac(AVCodecContext* c, const float* samples, size_t n, int64_t first_pts,
               bool partial_end, const aac_packet_out& out) {
    std::unique_ptr<AVFrame, frame_free> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, packet_free> packet(av_packet_alloc());
    if (!frame || !packet) {
        return AVERROR(ENOMEM);
    }
    const size_t frame_size = size_t(c->frame_size);
    // Without partial_end a remainder shorter than a frame is neither sent nor reported, so the
    // caller has to keep it. libavcodec accepts a short frame only as the last of the stream.
    for (size_t at = 0; at < n && (n - at >= frame_size || partial_end);) {
        AVFrame* f = frame.get();
        // The encoder may still hold a reference to the previous buffer, so every round drops ours
        // and allocates anew. This also resets the fields, which must be set again before
        // av_frame_get_buffer sizes the buffer from them.
        av_frame_unref(f);
        f->nb_samples = int(std::min(frame_size, n - at));
        f->format = AV_SAMPLE_FMT_FLTP;
        f->sample_rate = kAacRate;
        if (int err = av_channel_layout_copy(&f->ch_layout, &c->ch_layout); err < 0) {
            return err;
        }
        if (int err = av_frame_get_buffer(f, 0); err < 0) {
            return err;
        }
        std::copy_n(samples + at, f->nb_samples, reinterpret_cast<float*>(f->data[0]));
        f->pts = first_pts + int64_t(at);
        at += size_t(f->nb_samples);
        if (int err = send_aac(c, f, packet.get(), out); err != 0) {
            return err;
        }
    }
    return 0;
}

int drain_aac(AVCodecContext* c, const aac_packet_out& out) {
    std::unique_ptr<AVPacket, packet_free> packet(av_packet_alloc());
    return packet ? send_aac(c, nullptr, packet.get(), out) : AVERROR(ENOMEM);
}

struct mulaw_resampler::state {
    codec_context decoder;  // mu-law to 16-bit samples
    std::unique_ptr<SwrContext, swr_free_ctx> resampler;
    std::unique_ptr<AVFrame, frame_free> decoded{av_frame_alloc()};
    std::unique_ptr<AVPacket, packet_free> in{av_packet_alloc()};

    // Grows `out` by the upper bound swr_get_out_samples gives, converts into the new tail, then
    // trims to what really came. On an error `out` returns to its former length. Null planes with
    // n = 0 drain the resampler.
    int resample(const uint8_t* const* planes, int n, std::vector<float>& out) {
        const int room = swr_get_out_samples(resampler.get(), n);
        if (room <= 0) {
            return room;
        }
        const size_t had = out.size();
        out.resize(had + size_t(room));
        uint8_t* outs[1] = {reinterpret_cast<uint8_t*>(out.data() + had)};
        const int got =
            swr_convert(resampler.get(), outs, room, const_cast<const uint8_t**>(planes), n);
        out.resize(had + size_t(std::max(got, 0)));
        return std::min(got, 0);
    }
};

mulaw_resampler::mulaw_resampler() : m_state(std::make_unique<state>()) {}

mulaw_resampler::~mulaw_resampler() = default;

int mulaw_resampler::open() {
    state& s = *m_state;
    // The constructor cannot report a failed allocation, so it is checked here.
    if (!s.decoded || !s.in) {
        return AVERROR(ENOMEM);
    }
    const AVCodec* dec = avcodec_find_decoder(AV_CODEC_ID_PCM_MULAW);
    if (dec == nullptr) {
        return AVERROR_DECODER_NOT_FOUND;
    }
    s.decoder.reset(avcodec_alloc_context3(dec));
    if (!s.decoder) {
        return AVERROR(ENOMEM);
    }
    s.decoder->sample_rate = kSoundRate;
    av_channel_layout_default(&s.decoder->ch_layout, 1);
    if (int err = avcodec_open2(s.decoder.get(), dec, nullptr); err < 0) {
        return err;
    }
    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    SwrContext* swr = nullptr;
    int err = swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLTP, kAacRate, &mono,
                                  AV_SAMPLE_FMT_S16, kSoundRate, 0, nullptr);
    // Ownership is taken before err is looked at, so the context is released on either path.
    s.resampler.reset(swr);
    return err < 0 ? err : swr_init(swr);
}

int mulaw_resampler::put(const uint8_t* mulaw, size_t n, std::vector<float>& out) {
    state& s = *m_state;
    while (n > 0) {
        const size_t step = std::min(n, size_t(kSoundRate));
        AVPacket* in = s.in.get();
        av_packet_unref(in);
        in->data = const_cast<uint8_t*>(mulaw);  // not reference-counted: the decoder copies
        in->size = int(step);
        int err = avcodec_send_packet(s.decoder.get(), in);
        // The packet must not keep pointing at the caller's memory after this call.
        in->data = nullptr;
        in->size = 0;
        if (err < 0) {
            return err;
        }
        while ((err = avcodec_receive_frame(s.decoder.get(), s.decoded.get())) >= 0) {
            AVFrame* d = s.decoded.get();
            const int r = s.resample(d->extended_data, d->nb_samples, out);
            av_frame_unref(d);
            if (r < 0) {
                return r;
            }
        }
        // EAGAIN says the decoder has used up this piece; any other code, the end of the stream
        // included, stops the run.
        if (err != AVERROR(EAGAIN)) {
            return err;
        }
        mulaw += step;
        n -= step;
    }
    return 0;
}

int mulaw_resampler::flush(std::vector<float>& out) {
    return m_state->resample(nullptr, 0, out);
}

// The lambda reads m_out and m_encoder only when called, so it may be built before either is set.
// It holds `this`, so the object must stay where it is.
aac_sound_encoder::aac_sound_encoder(packet_out out)
    : m_to_out([this](AVPacket* p) { return m_out(p, m_encoder->time_base); }),
      m_out(std::move(out)) {}

aac_sound_encoder::~aac_sound_encoder() = default;

int aac_sound_encoder::open(bool global_header) {
    if (int err = m_resampler.open(); err < 0) {
        return err;
    }
    int err = 0;
    m_encoder = open_aac_context(global_header, &err);
    return err;
}

// Keeps the first AVERROR code. A refusal (1) also answers false but leaves m_error as it is.
bool aac_sound_encoder::result(int err) {
    if (err < 0 && m_error == 0) {
        m_error = err;
    }
    return err == 0;
}

// With a frame size of 1024 and 2500 samples held, 2048 are encoded and 452 stay for the next
// call; with `all` the 452 go too, as a short last frame. Samples leave m_held and m_next_pts
// advances only after success, and by the same n, so the pts keeps naming the first held sample.
bool aac_sound_encoder::encode_held(bool all) {
    const size_t frame_size = size_t(m_encoder->frame_size);
    const size_t n = all ? m_held.size() : m_held.size() / frame_size * frame_size;
    if (!result(encode_aac(m_encoder.get(), m_held.data(), n, m_next_pts, all, m_to_out))) {
        return false;
    }
    m_held.erase(m_held.begin(), m_held.begin() + long(n));
    m_next_pts += int64_t(n);
    return true;
}

bool aac_sound_encoder::put(const uint8_t* mulaw, size_t n) {
    return result(m_resampler.put(mulaw, n, m_held)) && encode_held(false);
}

// The order matters: the resampler's tail must reach m_held before the last short frame is cut,
// and draining closes the encoder to further frames. The first failure skips the remaining steps.
bool aac_sound_encoder::finish() {
    return result(m_resampler.flush(m_held)) && encode_held(true) &&
           result(drain_aac(m_encoder.get(), m_to_out));
}

// --- mu-law as it is ---

mulaw_sound_encoder::mulaw_sound_encoder(packet_out out)
    : m_out(std::move(out)), m_packet(av_packet_alloc()) {}

mulaw_sound_encoder::~mulaw_sound_encoder() {
    av_packet_free(&m_packet);
}

// 20000 samples become packets of 8000, 8000 and 4000 with pts 0, 8000 and 16000.
bool mulaw_sound_encoder::put(const uint8_t* mulaw, size_t n) {
    if (m_packet == nullptr) {
        return false;
    }
    while (n > 0) {
        const size_t step = std::min(n, size_t(kSoundRate));
        av_packet_unref(m_packet);
        m_packet->data = const_cast<uint8_t*>(mulaw);  // the muxer copies what it keeps
        m_packet->size = int(step);
        // Packets leave in the order they are played, so decoding and presentation times are
        // equal.
        m_packet->pts = m_packet->dts = m_samples;
        m_packet->duration = int64_t(step);
        m_packet->flags = AV_PKT_FLAG_KEY;
        const bool taken = m_out(m_packet, AVRational{1, kSoundRate});
        m_packet->data = nullptr;
        m_packet->size = 0;
        if (!taken) {
            return false;
        }
        m_samples += int64_t(step);
        mulaw += step;
        n -= step;
    }
    return true;
}

}  // namespace zeb::exporting
