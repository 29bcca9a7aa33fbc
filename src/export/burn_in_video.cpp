#include "export/burn_in_video.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sched.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "export/av_output.h"

namespace zeb::exporting {

namespace {

struct codec_deleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct frame_deleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct scaler_deleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using codec_ptr = std::unique_ptr<AVCodecContext, codec_deleter>;
using frame_ptr = std::unique_ptr<AVFrame, frame_deleter>;
using scaler_ptr = std::unique_ptr<SwsContext, scaler_deleter>;

// A converter of whole pictures (or bands) from one size and format to another, made again
// only when either changes.
class converter {
  public:
    SwsContext* get(int in_w, int in_h, AVPixelFormat in_fmt, int out_w, int out_h,
                    AVPixelFormat out_fmt) {
        m_ctx.reset(sws_getCachedContext(m_ctx.release(), in_w, in_h, in_fmt, out_w, out_h, out_fmt,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr));
        return m_ctx.get();
    }

  private:
    scaler_ptr m_ctx;
};

}  // namespace

int burn_in_threads() {
    // The processors this process may run on (taskset, a container's share), else all.
    cpu_set_t set;
    CPU_ZERO(&set);
    const int n = sched_getaffinity(0, sizeof set, &set) == 0
                      ? CPU_COUNT(&set)
                      : int(std::thread::hardware_concurrency());
    return std::clamp(n, 1, 16);
}

struct burn_in_video::state {
    codec_ptr encoder;
    codec_ptr decoder;
    frame_ptr decoded{av_frame_alloc()};
    frame_ptr out{av_frame_alloc()};  // the picture handed to the encoder
    packet_owner packet;              // to the decoder
    packet_owner encoded;             // from the encoder
    converter scale, to_rgb, to_yuv;
    std::vector<uint8_t> band;  // RGB32 rows of the overlay's band
    // What the decoder and the encoder still hold, by the frame's time: a frame's telemetry
    // until it is decoded, its duration until it is encoded.
    std::map<int64_t, frame_telemetry> undecoded;
    std::map<int64_t, int64_t> durations;
};

burn_in_video::burn_in_video(int width, int height, int frame_rate, picture_overlay* overlay,
                             packet_out out)
    : m_state(std::make_unique<state>()),
      m_width(width),
      m_height(height),
      m_frame_rate(frame_rate > 0 ? frame_rate : 30),
      m_overlay(overlay),
      m_out(std::move(out)) {}

burn_in_video::~burn_in_video() = default;

bool burn_in_video::fail(int err) {
    if (m_error == 0) {
        m_error = err;
    }
    return false;
}

int burn_in_video::open(bool global_header) {
    state& s = *m_state;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        return m_error = AVERROR_ENCODER_NOT_FOUND;
    }
    s.encoder.reset(avcodec_alloc_context3(codec));
    if (!s.encoder || !s.decoded || !s.out || s.packet.p == nullptr || s.encoded.p == nullptr) {
        return m_error = AVERROR(ENOMEM);
    }
    AVCodecContext* c = s.encoder.get();
    c->width = m_width;
    c->height = m_height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->sample_aspect_ratio = AVRational{1, 1};
    c->time_base = kMs;
    c->framerate = AVRational{m_frame_rate, 1};
    c->thread_count = burn_in_threads();
    // Pictures in the order they are shown: with B-pictures the MP4 track's length follows the
    // decoding times, which trail the last pictures by their reordering delay, and at a merge of
    // two frame rates that delay differs between the start and the end (the track came out
    // shorter than its pictures).
    c->max_b_frames = kBurnInBFrames;
    if (global_header) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    av_opt_set(c->priv_data, "preset", kBurnInPreset, 0);
    av_opt_set(c->priv_data, "crf", std::to_string(kBurnInCrf).c_str(), 0);
    if (int err = avcodec_open2(c, codec, nullptr); err < 0) {
        return m_error = err;
    }
    s.out->format = AV_PIX_FMT_YUV420P;
    s.out->width = m_width;
    s.out->height = m_height;
    if (int err = av_frame_get_buffer(s.out.get(), 0); err < 0) {
        return m_error = err;
    }
    return 0;
}

const AVCodecContext* burn_in_video::context() const {
    return m_state->encoder.get();
}

bool burn_in_video::begin_run() {
    state& s = *m_state;
    if (s.decoder && !end_run()) {
        return false;
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (codec == nullptr) {
        return fail(AVERROR_DECODER_NOT_FOUND);
    }
    s.decoder.reset(avcodec_alloc_context3(codec));
    if (!s.decoder) {
        return fail(AVERROR(ENOMEM));
    }
    s.decoder->thread_count = burn_in_threads();
    s.decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    s.decoder->pkt_timebase = kMs;
    if (int err = avcodec_open2(s.decoder.get(), codec, nullptr); err < 0) {
        s.decoder.reset();
        return fail(err);
    }
    return true;
}

bool burn_in_video::put(const uint8_t* payload, size_t size, int64_t pts, int64_t duration,
                        const frame_telemetry& telemetry) {
    state& s = *m_state;
    if (!s.decoder && !begin_run()) {
        return false;
    }
    AVPacket* p = s.packet.p;
    av_packet_unref(p);
    p->data = const_cast<uint8_t*>(payload);  // not reference-counted: the decoder copies it
    p->size = int(size);
    p->pts = p->dts = pts;
    s.undecoded[pts] = telemetry;
    s.durations[pts] = duration;
    const bool ok = decode(p);
    p->data = nullptr;
    p->size = 0;
    return ok;
}

bool burn_in_video::end_run() {
    state& s = *m_state;
    if (!s.decoder) {
        return true;
    }
    const bool ok = decode(nullptr);
    s.decoder.reset();
    // Frames the decoder gave nothing for are not encoded.
    for (const auto& [pts, telemetry] : s.undecoded) {
        s.durations.erase(pts);
    }
    s.undecoded.clear();
    return ok;
}

bool burn_in_video::finish() {
    return end_run() && encode(nullptr);
}

bool burn_in_video::decode(const AVPacket* packet) {
    state& s = *m_state;
    int err = avcodec_send_packet(s.decoder.get(), packet);
    if (err == AVERROR(ENOMEM)) {
        return fail(err);
    }
    // Any other refusal is a damaged frame: it is left out, and the next ones still decode.
    for (;;) {
        err = avcodec_receive_frame(s.decoder.get(), s.decoded.get());
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) {
            return true;
        }
        if (err == AVERROR(ENOMEM)) {
            return fail(err);
        }
        if (err < 0) {
            continue;
        }
        const bool ok = picture(s.decoded.get());
        av_frame_unref(s.decoded.get());
        if (!ok) {
            return false;
        }
    }
}

bool burn_in_video::picture(const AVFrame* d) {
    state& s = *m_state;
    const int64_t pts =
        d->best_effort_timestamp != AV_NOPTS_VALUE ? d->best_effort_timestamp : d->pts;
    const auto found = s.undecoded.find(pts);
    if (found == s.undecoded.end()) {
        return true;  // not a frame that was put (cannot happen with a sane decoder)
    }
    const frame_telemetry telemetry = found->second;
    s.undecoded.erase(found);
    AVFrame* out = s.out.get();
    if (int err = av_frame_make_writable(out); err < 0) {
        return fail(err);
    }
    if (d->width == m_width && d->height == m_height && d->format == AV_PIX_FMT_YUV420P) {
        if (int err = av_frame_copy(out, d); err < 0) {
            return fail(err);
        }
    } else {
        SwsContext* c = s.scale.get(d->width, d->height, AVPixelFormat(d->format), m_width,
                                    m_height, AV_PIX_FMT_YUV420P);
        if (c == nullptr) {
            return fail(AVERROR(EINVAL));
        }
        sws_scale(c, d->data, d->linesize, 0, d->height, out->data, out->linesize);
    }
    if (!draw_band(out, telemetry)) {
        return false;
    }
    out->pts = pts;
    out->pict_type = AV_PICTURE_TYPE_NONE;
    return encode(out);
}

bool burn_in_video::draw_band(AVFrame* out, const frame_telemetry& telemetry) {
    if (m_overlay == nullptr) {
        return true;
    }
    state& s = *m_state;
    int rows = std::min(m_overlay->band_rows(m_width, m_height), m_height);
    rows = std::min(rows + (rows & 1), m_height);  // whole chroma rows
    if (rows <= 0) {
        return true;
    }
    const int stride = m_width * 4;
    s.band.resize(size_t(stride) * size_t(rows));
    uint8_t* rgb[4] = {s.band.data(), nullptr, nullptr, nullptr};
    int rgb_stride[4] = {stride, 0, 0, 0};
    SwsContext* up =
        s.to_rgb.get(m_width, rows, AV_PIX_FMT_YUV420P, m_width, rows, AV_PIX_FMT_RGB32);
    SwsContext* down =
        s.to_yuv.get(m_width, rows, AV_PIX_FMT_RGB32, m_width, rows, AV_PIX_FMT_YUV420P);
    if (up == nullptr || down == nullptr) {
        return fail(AVERROR(EINVAL));
    }
    sws_scale(up, out->data, out->linesize, 0, rows, rgb, rgb_stride);
    m_overlay->draw(rgb32_picture{s.band.data(), m_width, rows, stride}, telemetry);
    sws_scale(down, rgb, rgb_stride, 0, rows, out->data, out->linesize);
    return true;
}

bool burn_in_video::encode(const AVFrame* frame) {
    state& s = *m_state;
    if (!s.encoder) {
        return fail(AVERROR(EINVAL));
    }
    if (int err = avcodec_send_frame(s.encoder.get(), frame); err < 0) {
        return fail(err);
    }
    if (frame != nullptr) {
        ++m_pictures;
    }
    AVPacket* p = s.encoded.p;
    for (;;) {
        const int err = avcodec_receive_packet(s.encoder.get(), p);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) {
            return true;
        }
        if (err < 0) {
            return fail(err);
        }
        // libx264 of this libavcodec gives no durations; the container's last picture needs one.
        if (const auto d = s.durations.find(p->pts); d != s.durations.end()) {
            p->duration = d->second;
            s.durations.erase(d);
        }
        const bool taken = m_out(p, kMs);
        av_packet_unref(p);
        if (!taken) {
            return false;
        }
    }
}

}  // namespace zeb::exporting
