#include "export/sound_track.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <vector>

namespace zeb::exporting {

namespace {

struct codec_free {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct frame_free {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct packet_free {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct swr_free_ctx {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct fifo_free {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

constexpr size_t kSilenceStep = kSoundRate;

}  // namespace

bool sound_timeline::place(int64_t at, const uint8_t* mulaw, size_t n, int64_t begin, int64_t end) {
    int64_t from = std::max({at, begin, m_position});
    int64_t to = std::min(at + int64_t(n), end);
    if (from >= to) {
        return true;
    }
    if (!fill_to(from)) {
        return false;
    }
    if (!m_out.put(mulaw + (from - at), size_t(to - from))) {
        return false;
    }
    m_position = to;
    return true;
}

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

struct aac_sound_encoder::state {
    std::unique_ptr<AVCodecContext, codec_free> decoder;  // mu-law to 16-bit samples
    std::unique_ptr<AVCodecContext, codec_free> encoder;
    std::unique_ptr<SwrContext, swr_free_ctx> resampler;
    std::unique_ptr<AVAudioFifo, fifo_free> fifo;  // resampled samples not yet encoded
    std::unique_ptr<AVFrame, frame_free> decoded{av_frame_alloc()};
    std::unique_ptr<AVFrame, frame_free> frame{av_frame_alloc()};
    std::unique_ptr<AVPacket, packet_free> in{av_packet_alloc()};
    std::unique_ptr<AVPacket, packet_free> out{av_packet_alloc()};
    std::vector<float> resampled;
    int64_t next_pts = 0;  // samples given to the encoder
};

aac_sound_encoder::aac_sound_encoder(packet_out out)
    : m_state(std::make_unique<state>()), m_out(std::move(out)) {}

aac_sound_encoder::~aac_sound_encoder() = default;

const AVCodecContext* aac_sound_encoder::context() const {
    return m_state->encoder.get();
}

int aac_sound_encoder::open(bool global_header) {
    state& s = *m_state;
    if (!s.decoded || !s.frame || !s.in || !s.out) {
        return AVERROR(ENOMEM);
    }
    const AVCodec* dec = avcodec_find_decoder(AV_CODEC_ID_PCM_MULAW);
    const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (dec == nullptr || enc == nullptr) {
        return AVERROR_ENCODER_NOT_FOUND;
    }
    s.decoder.reset(avcodec_alloc_context3(dec));
    s.encoder.reset(avcodec_alloc_context3(enc));
    if (!s.decoder || !s.encoder) {
        return AVERROR(ENOMEM);
    }
    s.decoder->sample_rate = kSoundRate;
    av_channel_layout_default(&s.decoder->ch_layout, 1);
    if (int err = avcodec_open2(s.decoder.get(), dec, nullptr); err < 0) {
        return err;
    }
    AVCodecContext* e = s.encoder.get();
    e->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e->sample_rate = kRate;
    av_channel_layout_default(&e->ch_layout, 1);
    e->bit_rate = 32000;
    e->time_base = AVRational{1, kRate};
    if (global_header) {
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    // The fast coder: telephone sound gains nothing from the slower search.
    av_dict_set(&options, "aac_coder", "fast", 0);
    int err = avcodec_open2(e, enc, &options);
    av_dict_free(&options);
    if (err < 0) {
        return err;
    }
    SwrContext* swr = nullptr;
    err = swr_alloc_set_opts2(&swr, &e->ch_layout, AV_SAMPLE_FMT_FLTP, kRate, &s.decoder->ch_layout,
                              AV_SAMPLE_FMT_S16, kSoundRate, 0, nullptr);
    s.resampler.reset(swr);
    if (err < 0 || (err = swr_init(swr)) < 0) {
        return err;
    }
    s.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, e->frame_size * 4));
    return s.fifo ? 0 : AVERROR(ENOMEM);
}

bool aac_sound_encoder::fail(int err) {
    if (m_error == 0) {
        m_error = err;
    }
    return false;
}

bool aac_sound_encoder::encode(const AVFrame* frame) {
    state& s = *m_state;
    int err = avcodec_send_frame(s.encoder.get(), frame);
    if (err < 0) {
        return fail(err);
    }
    while ((err = avcodec_receive_packet(s.encoder.get(), s.out.get())) >= 0) {
        const bool taken = m_out(s.out.get(), s.encoder->time_base);
        av_packet_unref(s.out.get());
        if (!taken) {
            return false;
        }
    }
    return err == AVERROR(EAGAIN) || err == AVERROR_EOF || fail(err);
}

bool aac_sound_encoder::encode_full_frames(bool all) {
    state& s = *m_state;
    const int frame_size = s.encoder->frame_size;
    while (av_audio_fifo_size(s.fifo.get()) >= frame_size ||
           (all && av_audio_fifo_size(s.fifo.get()) > 0)) {
        AVFrame* f = s.frame.get();
        av_frame_unref(f);
        f->nb_samples = std::min(frame_size, av_audio_fifo_size(s.fifo.get()));
        f->format = AV_SAMPLE_FMT_FLTP;
        f->sample_rate = kRate;
        if (int err = av_channel_layout_copy(&f->ch_layout, &s.encoder->ch_layout); err < 0) {
            return fail(err);
        }
        if (int err = av_frame_get_buffer(f, 0); err < 0) {
            return fail(err);
        }
        if (av_audio_fifo_read(s.fifo.get(), reinterpret_cast<void**>(f->data), f->nb_samples) <
            f->nb_samples) {
            return fail(AVERROR(EIO));
        }
        f->pts = s.next_pts;
        s.next_pts += f->nb_samples;
        if (!encode(f)) {
            return false;
        }
    }
    return true;
}

bool aac_sound_encoder::put(const uint8_t* mulaw, size_t n) {
    state& s = *m_state;
    while (n > 0) {
        const size_t step = std::min(n, size_t(kSoundRate));
        AVPacket* in = s.in.get();
        av_packet_unref(in);
        in->data = const_cast<uint8_t*>(mulaw);  // not reference-counted: the decoder copies
        in->size = int(step);
        int err = avcodec_send_packet(s.decoder.get(), in);
        in->data = nullptr;
        in->size = 0;
        if (err < 0) {
            return fail(err);
        }
        while ((err = avcodec_receive_frame(s.decoder.get(), s.decoded.get())) >= 0) {
            AVFrame* d = s.decoded.get();
            const int room = swr_get_out_samples(s.resampler.get(), d->nb_samples);
            s.resampled.resize(size_t(std::max(room, 0)));
            uint8_t* outs[1] = {reinterpret_cast<uint8_t*>(s.resampled.data())};
            const int got =
                swr_convert(s.resampler.get(), outs, room,
                            const_cast<const uint8_t**>(d->extended_data), d->nb_samples);
            av_frame_unref(d);
            if (got < 0) {
                return fail(got);
            }
            void* planes[1] = {s.resampled.data()};
            if (got > 0 && av_audio_fifo_write(s.fifo.get(), planes, got) < got) {
                return fail(AVERROR(ENOMEM));
            }
        }
        if (err != AVERROR(EAGAIN)) {
            return fail(err);
        }
        if (!encode_full_frames(false)) {
            return false;
        }
        mulaw += step;
        n -= step;
    }
    return true;
}

bool aac_sound_encoder::finish() {
    state& s = *m_state;
    // What the resampler still holds (its filter's delay).
    const int room = swr_get_out_samples(s.resampler.get(), 0);
    if (room > 0) {
        s.resampled.resize(size_t(room));
        uint8_t* outs[1] = {reinterpret_cast<uint8_t*>(s.resampled.data())};
        const int got = swr_convert(s.resampler.get(), outs, room, nullptr, 0);
        if (got < 0) {
            return fail(got);
        }
        void* planes[1] = {s.resampled.data()};
        if (got > 0 && av_audio_fifo_write(s.fifo.get(), planes, got) < got) {
            return fail(AVERROR(ENOMEM));
        }
    }
    return encode_full_frames(true) && encode(nullptr);
}

// --- mu-law as it is ---

mulaw_sound_encoder::mulaw_sound_encoder(packet_out out)
    : m_out(std::move(out)), m_packet(av_packet_alloc()) {}

mulaw_sound_encoder::~mulaw_sound_encoder() {
    av_packet_free(&m_packet);
}

bool mulaw_sound_encoder::put(const uint8_t* mulaw, size_t n) {
    if (m_packet == nullptr) {
        return false;
    }
    while (n > 0) {
        const size_t step = std::min(n, size_t(kSoundRate));
        av_packet_unref(m_packet);
        m_packet->data = const_cast<uint8_t*>(mulaw);  // the muxer copies what it keeps
        m_packet->size = int(step);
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
