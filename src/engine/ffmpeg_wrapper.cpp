#include "engine/ffmpeg_wrapper.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace zeb {

std::mutex& decoder_lock() {
    static std::mutex lock;  // guards libavcodec open/close; a leaf lock (nothing taken inside)
    return lock;
}

namespace {

// Move-only owners of the libavcodec objects; copying is disabled by unique_ptr.
struct context_free {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct frame_free {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct packet_free {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct buffer_free {
    void operator()(AVBufferRef* b) const { av_buffer_unref(&b); }
};
using context_owner = std::unique_ptr<AVCodecContext, context_free>;
using frame_owner = std::unique_ptr<AVFrame, frame_free>;
using packet_owner = std::unique_ptr<AVPacket, packet_free>;
using buffer_owner = std::unique_ptr<AVBufferRef, buffer_free>;

constexpr int32_t k_min_payload = 8;
// Never defined by libavcodec 5; kept because the caller may ask for it (the system never does).
constexpr int k_extra_context_flag = 0x200000;

// Library-wide set-up, once per process; called under the decoder lock. The engine writes no
// log, so libavcodec's diagnostics are silenced too.
void init_library_once() {
    static bool done = false;
    if (done)
        return;
    av_log_set_level(AV_LOG_QUIET);
    done = true;
}

}  // namespace

struct CFFMpegWrapper::impl {
    const AVCodec* codec = nullptr;
    context_owner context;
    frame_owner frame;
    packet_owner packet;
    // Padded copy of the caller's bytes. The caller's buffers (media_frame payloads) carry only
    // 24 spare bytes, fewer than the AV_INPUT_BUFFER_PADDING_SIZE zero bytes the bitstream reader
    // may touch, so the payload is copied here; the caller's memory is never handed to libavcodec.
    buffer_owner input;

    bool ensure_input(int32_t size);
    void copy_picture_out(decode_args* args) const;
    int send(const decode_args& args);
};

bool CFFMpegWrapper::impl::ensure_input(int32_t size) {
    const size_t needed = size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE;
    // A buffer still referenced by the decoder must not be overwritten: allocate a fresh one.
    if (input && input->size >= needed && av_buffer_is_writable(input.get()))
        return true;
    input.reset(av_buffer_alloc(needed + needed / 2));
    return input != nullptr;
}

int CFFMpegWrapper::impl::send(const decode_args& args) {
    if (!ensure_input(args.size))
        return AVERROR(ENOMEM);
    std::memcpy(input->data, args.data, size_t(args.size));
    std::memset(input->data + args.size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    av_packet_unref(packet.get());
    packet->buf = av_buffer_ref(input.get());
    if (!packet->buf)
        return AVERROR(ENOMEM);
    packet->data = input->data;
    packet->size = args.size;
    const int ret = avcodec_send_packet(context.get(), packet.get());
    av_packet_unref(packet.get());
    return ret;
}

void CFFMpegWrapper::impl::copy_picture_out(decode_args* args) const {
    args->width = context->width;
    args->height = context->height;
    for (int i = 0; i < 4; ++i) {
        args->planes[i] = i < 3 ? frame->data[i] : nullptr;
        args->strides[i] = i < 3 ? frame->linesize[i] : 0;
    }
    // A second reference to the frame's buffers: the decoder takes other buffers for the next
    // pictures and never writes into one it has handed out.
    if (AVFrame* held = av_frame_clone(frame.get()))
        args->keep = std::shared_ptr<const void>(held, [](const void* f) {
            AVFrame* owned = static_cast<AVFrame*>(const_cast<void*>(f));
            av_frame_free(&owned);
        });
    else
        args->keep.reset();
}

CFFMpegWrapper::CFFMpegWrapper() : m_impl(std::make_unique<impl>()) {}

CFFMpegWrapper::~CFFMpegWrapper() {
    close();
}

bool CFFMpegWrapper::open(bool extra_flag) {
    std::lock_guard guard(decoder_lock());
    init_library_once();
    impl fresh;
    // No decoder is ever preset (m_preset stays 0): the wrapper looks the H.264 decoder up.
    fresh.codec = m_preset == 0 ? avcodec_find_decoder(AV_CODEC_ID_H264) : nullptr;
    if (fresh.codec) {
        fresh.context.reset(avcodec_alloc_context3(fresh.codec));
        fresh.frame.reset(av_frame_alloc());
        fresh.packet.reset(av_packet_alloc());
    }
    if (!fresh.context || !fresh.frame || !fresh.packet) {
        *m_impl = impl{};  // open failed: closed
        return false;
    }
    AVCodecContext* c = fresh.context.get();
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
#if FF_API_FLAG_TRUNCATED
    if (fresh.codec->capabilities & AV_CODEC_CAP_TRUNCATED)
        c->flags |= AV_CODEC_FLAG_TRUNCATED;
#endif
    if (extra_flag)
        c->flags |= k_extra_context_flag;
    // One thread: frame threading would hold pictures back, against low-delay output.
    c->thread_count = 1;
    if (avcodec_open2(c, fresh.codec, nullptr) < 0) {
        *m_impl = impl{};
        return false;
    }
    *m_impl = std::move(fresh);
    return true;
}

bool CFFMpegWrapper::decode(decode_args* args) {
    if (!args || !args->data || args->size < k_min_payload || !m_impl->context)
        return false;
    impl& d = *m_impl;
    d.context->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
    args->got_picture = 0;
    int ret = d.send(*args);
    if (ret == AVERROR(EAGAIN)) {
        // A picture is still waiting in the decoder: hand it out, then queue this packet.
        if (avcodec_receive_frame(d.context.get(), d.frame.get()) == 0)
            args->got_picture = 1;
        ret = d.send(*args);
    }
    if (ret >= 0 && !args->got_picture) {
        ret = avcodec_receive_frame(d.context.get(), d.frame.get());
        if (ret == 0)
            args->got_picture = 1;
        if (ret == AVERROR(EAGAIN))
            ret = 0;
    }
    if (ret < 0) {
        // A decoder error: the caller drops the whole buffer and moves on to the next frame.
        args->got_picture = 0;
        args->consumed = args->size;
        return false;
    }
    // The send/receive interface always takes the whole packet.
    args->consumed = args->size;
    d.copy_picture_out(args);
    return true;
}

bool CFFMpegWrapper::close() {
    std::lock_guard guard(decoder_lock());
    *m_impl = impl{};
    return true;
}

}  // namespace zeb
