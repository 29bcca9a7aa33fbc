#include "export/mkv_export.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "export/output_file.h"
#include "export/recording_walk.h"
#include "export/text_format.h"
#include "recfile/telemetry_units.h"

namespace zeb::exporting {

namespace {

constexpr AVRational kMs{1, 1000};

// The system's words for a libavformat error code ("No space left on device").
std::string av_reason(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// Owns an output format context and its I/O; the file is closed before the owner reports. Each
// call answers libavformat's result: 0 or more when it went well, else an AVERROR code.
class output_context {
  public:
    output_context() = default;
    output_context(const output_context&) = delete;
    output_context& operator=(const output_context&) = delete;
    ~output_context() { close(); }
    AVFormatContext* get() const { return m_ctx; }
    int allocate(const std::string& path) {
        const int err = avformat_alloc_output_context2(&m_ctx, nullptr, "matroska", path.c_str());
        return err < 0 ? err : m_ctx == nullptr ? AVERROR(ENOMEM) : 0;
    }
    int open_io(const std::string& path) {
        return avio_open(&m_ctx->pb, path.c_str(), AVIO_FLAG_WRITE);
    }
    // avio_closep's result: the last buffered writes can fail here.
    int close() {
        int err = 0;
        if (m_ctx != nullptr) {
            if (m_ctx->pb != nullptr) {
                err = avio_closep(&m_ctx->pb);
            }
            avformat_free_context(m_ctx);
            m_ctx = nullptr;
        }
        return err;
    }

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

// What the tracks need before the header can be written.
struct recording_shape {
    bool has_group = false;
    int width = 0, height = 0, rate = 0;
    bool has_sound = false;
    int64_t key_payload_at = -1;  // first kept key frame's payload
    uint32_t key_payload_size = 0;
    int64_t first_time = -1;  // earliest timestamp of a kept frame or sound record
};

class shape_sink : public walk_sink {
  public:
    recording_shape shape;
    bool on_group(const walk_group& g) override {
        if (!shape.has_group) {
            shape.has_group = true;
            shape.rate = g.index.frame_rate;
            shape.width = g.index.picture_size_flag == 0 ? 640 : 1280;
            shape.height = g.index.picture_size_flag == 0 ? 480 : 1024;
        }
        return true;
    }
    bool on_frame(const walk_frame& f) override {
        if (!f.kept) {
            return true;
        }
        note_time(f.record->timestamp);
        if (f.record->frame.key && shape.key_payload_at < 0) {
            shape.key_payload_at = f.record->offset + kFrameHeaderSize;
            shape.key_payload_size = f.record->frame.payload_size;
        }
        return true;
    }
    bool on_sound(const walked_record& r, const uint8_t*) override {
        shape.has_sound = true;
        note_time(r.timestamp);
        return true;
    }

  private:
    void note_time(int64_t t) {
        if (shape.first_time < 0 || t < shape.first_time) {
            shape.first_time = t;
        }
    }
};

// The SPS and PPS NAL units of an Annex B picture, each behind a four-byte start code.
std::vector<uint8_t> parameter_sets(const std::vector<uint8_t>& p) {
    std::vector<uint8_t> out;
    size_t i = 0;
    auto next_start = [&](size_t from) {
        for (size_t k = from; k + 3 <= p.size(); ++k) {
            if (p[k] == 0 && p[k + 1] == 0 && p[k + 2] == 1) {
                return k;
            }
        }
        return p.size();
    };
    i = next_start(0);
    while (i < p.size()) {
        size_t nal = i + 3;
        size_t end = next_start(nal);
        size_t stop = end;
        while (stop > nal && p[stop - 1] == 0) {
            --stop;  // the zero of a following four-byte start code
        }
        int type = nal < p.size() ? (p[nal] & 0x1F) : 0;
        if (type == 7 || type == 8) {
            static const uint8_t kStart[4] = {0, 0, 0, 1};
            out.insert(out.end(), kStart, kStart + 4);
            out.insert(out.end(), p.begin() + long(nal), p.begin() + long(stop));
        }
        i = end;
    }
    return out;
}

class mkv_sink : public walk_sink {
  public:
    mkv_sink(AVFormatContext* ctx, int video, int audio, int text, int64_t base)
        : m_ctx(ctx), m_video(video), m_audio(audio), m_text(text), m_base(base) {}

    bool on_frame(const walk_frame& f) override {
        if (m_video < 0 || !f.kept) {
            return true;
        }
        const walked_record& r = *f.record;
        int64_t pts = std::max(r.timestamp - m_base, m_last_video + 1);
        m_last_video = pts;
        const int rate = f.group->index.frame_rate;
        const int64_t duration = rate > 0 ? 1000 / rate : 33;
        if (!send(m_video, f.payload, f.payload_size, pts, duration, r.frame.key)) {
            return false;
        }
        ++m_frames;
        std::string text = frame_caption(f.group->index.date_time, f.group->values.speed,
                                         r.frame.g_x, r.frame.g_y, r.frame.g_z);
        return send(m_text, reinterpret_cast<const uint8_t*>(text.data()), text.size(), pts,
                    duration, true);
    }

    bool on_sound(const walked_record& r, const uint8_t* sound) override {
        int64_t pts = std::max(r.timestamp - m_base, m_last_sound + 1);
        m_last_sound = pts;
        ++m_sounds;
        return send(m_audio, sound, kSoundBytes, pts, 1000, true);
    }

    int64_t frames() const { return m_frames; }
    int64_t sounds() const { return m_sounds; }
    int error() const { return m_error; }  // of the write that failed; 0 while none did

  private:
    bool send(int stream, const uint8_t* data, size_t size, int64_t pts_ms, int64_t dur_ms,
              bool key) {
        AVStream* st = m_ctx->streams[stream];
        AVPacket* pkt = m_packet.p;
        av_packet_unref(pkt);
        // Not reference-counted: the muxer copies the bytes it keeps.
        pkt->data = const_cast<uint8_t*>(data);
        pkt->size = int(size);
        pkt->stream_index = stream;
        pkt->pts = pkt->dts = av_rescale_q(pts_ms, kMs, st->time_base);
        pkt->duration = av_rescale_q(dur_ms, kMs, st->time_base);
        pkt->flags = key ? AV_PKT_FLAG_KEY : 0;
        int err = av_interleaved_write_frame(m_ctx, pkt);
        pkt->data = nullptr;
        pkt->size = 0;
        if (err < 0 && m_error == 0) {
            m_error = err;
        }
        return err >= 0;
    }

    AVFormatContext* m_ctx;
    int m_video, m_audio, m_text;
    int64_t m_base;
    int64_t m_last_video = -1, m_last_sound = -1;
    int64_t m_frames = 0, m_sounds = 0;
    int m_error = 0;
    packet_owner m_packet;
};

// The key frame's bytes; false with errno set (0 for a file that ended early).
bool read_payload(const std::string& path, int64_t at, uint32_t size, std::vector<uint8_t>& out) {
    FileIO f;
    out.resize(size);
    errno = 0;
    return f.open(path) && f.seek(0, at) && f.read(out.data(), size) == size;
}

AVStream* add_stream(AVFormatContext* ctx, AVMediaType type, AVCodecID codec) {
    AVStream* st = avformat_new_stream(ctx, nullptr);
    if (st != nullptr) {
        st->codecpar->codec_type = type;
        st->codecpar->codec_id = codec;
        st->time_base = kMs;
    }
    return st;
}

bool set_extradata(AVCodecParameters* par, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        return true;
    }
    par->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata == nullptr) {
        return false;
    }
    std::memcpy(par->extradata, bytes.data(), bytes.size());
    par->extradata_size = int(bytes.size());
    return true;
}

}  // namespace

std::string frame_caption(const calendar_time& t, double knots, int g_x, int g_y, int g_z) {
    const uint32_t whole = WholeKnots(knots);
    auto g = [](int raw) {
        int mg = GRawToMilliG(raw);
        return std::string(mg < 0 ? "" : "+") + fixed_text(mg / 1000.0, 3) + " G";
    };
    return date_text(t) + " " + time_text(t) + "  " + fixed_text(KnotsToKmh(whole), 0) + " km/h  " +
           fixed_text(KnotsToMph(whole), 0) + " mph  X " + g(g_x) + "  Y " + g(g_y) + "  Z " +
           g(g_z);
}

mkv_export_result export_mkv(const std::string& record_path, const std::string& mkv_path,
                             bool durable) {
    mkv_export_result result;
    auto failed = [&](export_status status, const std::string& message) {
        result.status = status;
        result.message = message;
        return result;
    };
    recording_walk walk;
    if (!open_for_export(walk, record_path, mkv_path, result)) {
        return result;
    }
    shape_sink shape;
    walk.run(shape);
    const recording_shape& s = shape.shape;
    if (!s.has_group && !s.has_sound) {
        return failed(export_status::cannot_read, "no video or sound in " + record_path);
    }
    std::vector<uint8_t> key;
    if (s.key_payload_at >= 0 &&
        !read_payload(record_path, s.key_payload_at, s.key_payload_size, key)) {
        const int why = errno;
        return failed(export_status::cannot_read,
                      "cannot read " + record_path + ": " +
                          (why != 0 ? std::strerror(why) : "the file ended early"));
    }
    output_file file;  // the temporary file and its rename; libavformat writes its contents
    if (!file.create(mkv_path, durable)) {
        return failed(export_status::cannot_write, file.error());
    }
    auto cannot_write = [&](int av_error) {
        return failed(export_status::cannot_write,
                      "cannot write " + mkv_path + ": " + av_reason(av_error));
    };
    output_context out;
    if (int err = out.allocate(file.temp_path()); err < 0) {
        return cannot_write(err);
    }
    AVFormatContext* ctx = out.get();
    int video = -1, audio = -1, text = -1;
    if (s.has_group) {
        AVStream* v = add_stream(ctx, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264);
        if (v == nullptr || !set_extradata(v->codecpar, parameter_sets(key))) {
            return cannot_write(AVERROR(ENOMEM));
        }
        v->codecpar->width = s.width;
        v->codecpar->height = s.height;
        v->avg_frame_rate = AVRational{s.rate, 1};
        video = v->index;
    }
    if (s.has_sound) {
        AVStream* a = add_stream(ctx, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_MULAW);
        if (a == nullptr) {
            return cannot_write(AVERROR(ENOMEM));
        }
        a->codecpar->sample_rate = 8000;
        av_channel_layout_default(&a->codecpar->ch_layout, 1);
        a->codecpar->bits_per_coded_sample = 8;
        a->codecpar->block_align = 1;
        audio = a->index;
    }
    if (s.has_group) {
        AVStream* t = add_stream(ctx, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_SUBRIP);
        if (t == nullptr) {
            return cannot_write(AVERROR(ENOMEM));
        }
        text = t->index;
    }
    if (int err = out.open_io(file.temp_path()); err < 0) {
        return cannot_write(err);
    }
    if (int err = avformat_write_header(ctx, nullptr); err < 0) {
        return cannot_write(err);
    }
    mkv_sink sink(ctx, video, audio, text, std::max<int64_t>(s.first_time, 0));
    walk_outcome outcome = walk.run(sink);
    result.video_frames = sink.frames();
    result.sound_records = sink.sounds();
    result.tracks = int(ctx->nb_streams);
    // The first failure is the one reported: a packet's, the trailer's, then the close's.
    int err = outcome == walk_outcome::done ? av_write_trailer(ctx) : sink.error();
    const int closed = out.close();
    if (err >= 0 && outcome != walk_outcome::done) {
        err = AVERROR(EIO);  // a walk that stopped without a failed write
    }
    if (err < 0 || closed < 0) {
        return cannot_write(err < 0 ? err : closed);
    }
    if (!file.commit()) {
        return failed(export_status::cannot_write, file.error());
    }
    return result;
}

}  // namespace zeb::exporting
