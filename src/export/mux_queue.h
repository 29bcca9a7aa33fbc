#pragma once
// Packets written to a muxer on a thread of its own, in the order they were put, so that reading
// the recordings and writing the output overlap. A packet may point at bytes it does not own
// (buf null: the muxer is written to with av_write_frame, which neither keeps nor copies them);
// the producer keeps those bytes until wait_written() says the packet is written.
//
// A packet may also be a picture of a mapped recording that a muxer_output writes converted
// (put with its mapped_picture): the queue tells the output before writing the packet, and a
// packet the muxer did not write as that picture fails the queue (AVERROR_BUG).
//
// Threads: put, wait_written, finish and stop on one producing thread; the muxer (the format
// context and its I/O, the muxer_output with it) belongs to the queue's thread from start() until
// finish() or stop() returns. m_lock guards the queue, the counts and the error; it is never held
// while writing.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "export/muxer_output.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace zeb::exporting {

class mux_queue {
  public:
    // interleave: through av_interleaved_write_frame (packets that must be refcounted, from
    // encoders whose output the caller does not put in time order); else av_write_frame.
    // direct: the output of ctx when pictures are put with a mapped_picture (else nullptr).
    mux_queue(AVFormatContext* ctx, bool interleave, muxer_output* direct = nullptr)
        : m_ctx(ctx), m_interleave(interleave), m_direct(direct) {}
    ~mux_queue() { stop(); }
    mux_queue(const mux_queue&) = delete;
    mux_queue& operator=(const mux_queue&) = delete;

    // False when no thread could be made.
    bool start();
    // Takes the packet (pkt is left blank), its times in tb; false once a write failed.
    // picture (with a direct output only): the packet's bytes are that mapped picture.
    bool put(AVPacket* pkt, int stream, AVRational tb, const mapped_picture* picture = nullptr);
    // The number of packets put so far.
    uint64_t put_count() const { return m_put; }
    // Waits until the first n packets are written or dropped after a failure.
    void wait_written(uint64_t n);
    // Writes what is queued and ends the thread; the first failed write's code, or 0.
    int finish();
    // Drops what is queued and ends the thread.
    void stop();
    int error() const;

  private:
    struct item {
        AVPacket* pkt;
        int stream;
        AVRational tb;
        mapped_picture picture;  // data null: none
    };
    void run();
    int write(item& it);
    void end(bool drop);

    AVFormatContext* m_ctx;
    bool m_interleave;
    muxer_output* m_direct;
    uint64_t m_put = 0;  // producer's own
    std::thread m_thread;

    mutable std::mutex m_lock;
    std::condition_variable m_work;     // a packet queued, or the end asked for
    std::condition_variable m_written;  // packets written
    std::deque<item> m_items;
    uint64_t m_done = 0;  // packets written or dropped
    bool m_writer_waits = false;
    bool m_producer_waits = false;
    bool m_ending = false;
    bool m_drop = false;
    int m_error = 0;
};

}  // namespace zeb::exporting
