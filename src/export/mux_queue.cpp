/*
 * Passes packets from the producing thread to one writing thread through a bounded deque. put()
 * moves each packet into an item, run() takes items from the front and hands them to write() with
 * the lock released, and m_done then lets a waiting producer go on. The first error stays in
 * m_error: later puts fail, and the writer frees what is queued without writing it.
 */
#include "export/mux_queue.h"

#include <system_error>

namespace zeb::exporting {

namespace {

// Packets queued at most: the producer waits beyond, so memory stays bounded.
constexpr size_t kMaxQueued = 4096;

}  // namespace

bool mux_queue::start() {
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// pkt is blank on return whatever the result: its reference is moved into the queue, or dropped on
// failure.
bool mux_queue::put(AVPacket* pkt, int stream, AVRational tb, const mapped_picture* picture) {
    AVPacket* own = av_packet_alloc();
    if (own == nullptr) {
        av_packet_unref(pkt);
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_error == 0) {
            m_error = AVERROR(ENOMEM);
        }
        return false;
    }
    av_packet_move_ref(own, pkt);
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_items.size() >= kMaxQueued && m_error == 0) {
        m_producer_waits = true;
        m_written.wait(lock, [&] { return m_items.size() < kMaxQueued || m_error != 0; });
        m_producer_waits = false;
    }
    if (m_error != 0) {
        lock.unlock();
        av_packet_free(&own);
        return false;
    }
    m_items.push_back({own, stream, tb, picture != nullptr ? *picture : mapped_picture{}});
    ++m_put;
    if (m_writer_waits) {
        m_work.notify_one();
    }
    return true;
}

// n must not exceed put_count(), or the wait has no end. An error needs no test here, since
// dropped packets raise m_done too.
void mux_queue::wait_written(uint64_t n) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_done >= n || !m_thread.joinable()) {
        return;
    }
    m_producer_waits = true;
    m_written.wait(lock, [&] { return m_done >= n; });
    m_producer_waits = false;
}

void mux_queue::run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (m_items.empty()) {
            // Looked at only when the queue is empty, so finish() ends the thread after the last
            // packet.
            if (m_ending) {
                return;
            }
            m_writer_waits = true;
            m_work.wait(lock, [&] { return !m_items.empty() || m_ending; });
            m_writer_waits = false;
            continue;
        }
        item it = m_items.front();
        m_items.pop_front();
        const bool write = m_error == 0 && !m_drop;
        lock.unlock();
        const int err = write ? this->write(it) : 0;
        av_packet_free(&it.pkt);
        lock.lock();
        if (err < 0 && m_error == 0) {
            m_error = err;
        }
        // Raised after the packet is freed, so a producer released by wait_written() finds the
        // write call over.
        ++m_done;
        if (m_producer_waits) {
            m_written.notify_one();
        }
    }
}

int mux_queue::write(item& it) {
    AVStream* st = m_ctx->streams[it.stream];
    it.pkt->stream_index = it.stream;
    av_packet_rescale_ts(it.pkt, it.tb, st->time_base);
    const bool mapped = it.picture.data != nullptr;
    if (mapped) {
        if (m_direct == nullptr) {
            return AVERROR_BUG;
        }
        m_direct->expect(it.picture);
    }
    const int err =
        m_interleave ? av_interleaved_write_frame(m_ctx, it.pkt) : av_write_frame(m_ctx, it.pkt);
    // took() runs even when the write failed, which clears the expectation before the next packet;
    // a failed write keeps its own code.
    if (mapped && !m_direct->took() && err >= 0) {
        return AVERROR_BUG;  // written otherwise: the file would hold start codes
    }
    return err;
}

void mux_queue::end(bool drop) {
    if (!m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_ending = true;
        m_drop = m_drop || drop;
        m_work.notify_one();
    }
    m_thread.join();
}

int mux_queue::finish() {
    end(false);
    return error();
}

void mux_queue::stop() {
    end(true);
    std::lock_guard<std::mutex> lock(m_lock);
    // The thread ends only with an empty queue, so what is left here was put while no thread ran.
    for (item& it : m_items) {
        av_packet_free(&it.pkt);
    }
    m_items.clear();
}

int mux_queue::error() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_error;
}

}  // namespace zeb::exporting
