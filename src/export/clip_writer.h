#pragma once
// The clip's output streams as the export writes them: the packets of the pictures, the sound and
// the captions, put to a mux_queue (whose thread writes them), and the MP4 timed text's forms.
// Thread contract: a clip_writer is used by the export's thread; its queue's thread writes.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "export/av_output.h"
#include "export/clip_export.h"
#include "export/mux_queue.h"
#include "export/muxer_output.h"
#include "export/recording_walk.h"

namespace zeb::exporting {

// The 3GPP text sample entry after its general part: no display flags, centred at the bottom,
// no background, no box, one style (font 1, 18 points, opaque white) and a font table naming
// font 1.
std::vector<uint8_t> timed_text_setup();

// One 3GPP text sample: the text's length (16 bits, big-endian), then the text.
std::string timed_text_sample(const std::string& text);

// The streams of the output and their packets, written by a mux_queue's thread; the first
// failed write is kept.
class clip_writer {
  public:
    // direct: the muxer's output when pictures are written from mapped recordings.
    clip_writer(AVFormatContext* ctx, clip_format format, bool interleave, muxer_output* direct)
        : m_queue(ctx, interleave, direct), m_format(format) {}
    int video = -1, audio = -1, text = -1;

    bool start() { return m_queue.start(); }
    // data is copied.
    bool write(int stream, const uint8_t* data, size_t size, int64_t pts, int64_t duration,
               AVRational tb, bool key) {
        AVPacket* pkt = m_packet.p;
        av_packet_unref(pkt);
        if (int err = av_new_packet(pkt, int(size)); err < 0) {
            note_error(err);
            return false;
        }
        std::memcpy(pkt->data, data, size);
        return put(stream, pkt, pts, duration, tb, key);
    }
    // data is not copied: the caller keeps it until written() passes this packet's number.
    bool write_unowned(int stream, uint8_t* data, size_t size, int64_t pts, int64_t duration,
                       AVRational tb, bool key) {
        AVPacket* pkt = m_packet.p;
        av_packet_unref(pkt);
        pkt->data = data;
        pkt->size = int(size);
        return put(stream, pkt, pts, duration, tb, key);
    }
    // A picture of a mapped recording, written from the mapping (see muxer_output); the mapping
    // outlives the writer.
    bool write_mapped(const mapped_picture& p, int64_t pts, int64_t duration, bool key) {
        AVPacket* pkt = m_packet.p;
        av_packet_unref(pkt);
        pkt->data = const_cast<uint8_t*>(p.data);
        pkt->size = int(p.size);
        return put(video, pkt, pts, duration, kMs, key, &p);
    }
    // A packet of an encoder, in its time base; taken from pkt.
    bool send(int stream, AVPacket* pkt, AVRational tb) {
        const bool ok = m_queue.put(pkt, stream, tb);
        if (!ok) {
            note_error(m_queue.error());
        }
        return ok;
    }
    bool caption(const walk_frame& f, int64_t pts, int64_t duration) {
        const walked_record& r = *f.record;
        return caption(frame_caption(f.group->index.date_time, f.group->values.speed, r.frame.g_x,
                                     r.frame.g_y, r.frame.g_z),
                       pts, duration);
    }
    bool caption(std::string t, int64_t pts, int64_t duration) {
        if (m_format == clip_format::mp4) {
            t = timed_text_sample(t);
        }
        return write(text, reinterpret_cast<const uint8_t*>(t.data()), t.size(), pts, duration, kMs,
                     true);
    }
    uint64_t put_count() const { return m_queue.put_count(); }
    void wait_written(uint64_t n) { m_queue.wait_written(n); }
    // Writes what is queued; false when a write failed.
    bool finish() {
        if (int err = m_queue.finish(); err < 0) {
            note_error(err);
        }
        return m_error == 0;
    }
    void stop() { m_queue.stop(); }
    int error() const { return m_error; }
    void note_error(int err) {
        if (m_error == 0) {
            m_error = err < 0 ? err : AVERROR(EIO);
        }
    }

  private:
    bool put(int stream, AVPacket* pkt, int64_t pts, int64_t duration, AVRational tb, bool key,
             const mapped_picture* picture = nullptr) {
        pkt->pts = pkt->dts = pts;
        pkt->duration = duration;
        pkt->flags = key ? AV_PKT_FLAG_KEY : 0;
        const bool ok = m_queue.put(pkt, stream, tb, picture);
        if (!ok) {
            note_error(m_queue.error());
        }
        return ok;
    }

    mux_queue m_queue;
    clip_format m_format;
    packet_owner m_packet;
    int m_error = 0;
};

}  // namespace zeb::exporting
