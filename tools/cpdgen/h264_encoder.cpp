#include "h264_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include "frame_pattern.h"

namespace zeb::gen {
namespace {

// 8 Mbit/s: about 33 KB a picture at 30 pictures a second, like real footage at 1280 x 1024.
constexpr int64_t kDetailBitRate = 8'000'000;

bool fail(std::string* error, const std::string& what, int code = 0) {
    if (error != nullptr) {
        *error = what;
        if (code != 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(code, text, sizeof text);
            *error += std::string(": ") + text;
        }
    }
    return false;
}

}  // namespace

void h264_encoder::context_deleter::operator()(AVCodecContext* p) const {
    avcodec_free_context(&p);
}
void h264_encoder::frame_deleter::operator()(AVFrame* p) const {
    av_frame_free(&p);
}
void h264_encoder::packet_deleter::operator()(AVPacket* p) const {
    av_packet_free(&p);
}

h264_encoder::h264_encoder() = default;
h264_encoder::~h264_encoder() = default;

bool h264_encoder::open(int width, int height, bool detail, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        return fail(error, "libavcodec has no libx264 encoder");
    }
    m_context.reset(avcodec_alloc_context3(codec));
    m_frame.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    if (!m_context || !m_frame || !m_packet) {
        return fail(error, "out of memory for the encoder");
    }
    AVCodecContext* c = m_context.get();
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, 30};
    c->framerate = AVRational{30, 1};
    c->thread_count = 1;  // libx264 output depends on the thread count
    c->max_b_frames = 0;
    c->gop_size = 1 << 20;  // key pictures only where a group starts (forced)
    if (detail) {
        // Like a recorder's own encoder: a constant bitrate with a one-second buffer, and the
        // coding tools that cost decoding time (CABAC, deblocking, 8x8 transforms) switched on.
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        c->bit_rate = kDetailBitRate;
        c->rc_max_rate = kDetailBitRate;
        c->rc_buffer_size = int(kDetailBitRate);
    } else {
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    }
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    av_opt_set(c->priv_data, "forced-idr", "1", 0);
    av_opt_set(c->priv_data, "x264-params", "scenecut=0:repeat-headers=1:log=-1", 0);
    if (const int rc = avcodec_open2(c, codec, nullptr); rc < 0) {
        return fail(error, "cannot open the libx264 encoder", rc);
    }
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = width;
    m_frame->height = height;
    if (const int rc = av_frame_get_buffer(m_frame.get(), 0); rc < 0) {
        return fail(error, "cannot allocate the encoder picture", rc);
    }
    m_width = width;
    m_height = height;
    m_detail = detail;
    m_pts = 0;
    return true;
}

bool h264_encoder::encode(int number, bool key, std::vector<uint8_t>& out, std::string* error) {
    if (!m_context) {
        return fail(error, "encoder not open");
    }
    AVFrame* f = m_frame.get();
    if (const int rc = av_frame_make_writable(f); rc < 0) {
        return fail(error, "cannot write the encoder picture", rc);
    }
    uint8_t* const planes[3] = {f->data[0], f->data[1], f->data[2]};
    const int strides[3] = {f->linesize[0], f->linesize[1], f->linesize[2]};
    draw_picture(planes, strides, m_width, m_height, number, m_detail);
    f->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_P;
    f->pts = m_pts++;
    if (const int rc = avcodec_send_frame(m_context.get(), f); rc < 0) {
        return fail(error, "encoder refused a picture", rc);
    }
    const int rc = avcodec_receive_packet(m_context.get(), m_packet.get());
    if (rc < 0) {
        return fail(error, "encoder held a picture back", rc);
    }
    out.assign(m_packet->data, m_packet->data + m_packet->size);
    const bool got_key = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(m_packet.get());
    if (got_key != key) {
        return fail(error, "encoder did not honour the key-picture request");
    }
    return true;
}

}  // namespace zeb::gen
