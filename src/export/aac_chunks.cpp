/*
 * Cuts resampled sound into overlapping chunks, encodes them in parallel and joins the packets in
 * order. put() gathers samples in m_pending and submit() queues a chunk; a worker encodes it with
 * a codec context of its own, and take() hands out the front chunk's packets once it is done. Both
 * sides and the workers wait on m_changed, and an error or a cancel ends the waits of producer and
 * consumer.
 */
#include "export/aac_chunks.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

namespace zeb::exporting {

int usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(CPU_COUNT(&set), 1);
    }
    return std::max(int(std::thread::hardware_concurrency()), 1);
}

chunked_aac_encoder::chunked_aac_encoder(int workers, int chunk_frames)
    : m_workers(std::max(workers, 1)), m_chunk_frames(std::max(chunk_frames, 1)) {}

chunked_aac_encoder::~chunked_aac_encoder() {
    // Workers leave their loop only on a cancel, so joining without it would hang.
    cancel();
    for (std::thread& t : m_threads) {
        t.join();
    }
}

int chunked_aac_encoder::open(bool global_header) {
    m_global_header = global_header;
    if (int err = m_resampler.open(); err < 0) {
        return err;
    }
    int err = 0;
    m_context = open_aac_context(global_header, &err);
    if (!m_context) {
        return err;
    }
    m_frame_size = m_context->frame_size;
    m_length = std::min(kFirstChunkFrames, m_chunk_frames);
    try {
        while (int(m_threads.size()) < m_workers) {
            m_threads.emplace_back([this] { work(); });
        }
    } catch (const std::system_error&) {
        return AVERROR(EAGAIN);
    }
    return 0;
}

int chunked_aac_encoder::error() const {
    std::lock_guard lock(m_lock);
    return m_error;
}

bool chunked_aac_encoder::fail(int err) {
    std::lock_guard lock(m_lock);
    if (m_error == 0) {
        m_error = err;
    }
    m_changed.notify_all();
    return false;
}

void chunked_aac_encoder::cancel() {
    std::lock_guard lock(m_lock);
    m_cancelled = true;
    m_changed.notify_all();
}

bool chunked_aac_encoder::put(const uint8_t* mulaw, size_t n) {
    if (int err = m_resampler.put(mulaw, n, m_pending); err < 0) {
        return fail(err);
    }
    const int64_t tail = int64_t(kTailFrames) * m_frame_size;
    // With frames of 1024 samples, a first chunk of 16 frames keeps 16384 samples and is submitted
    // once 18432 are held, two tail frames more. submit() moves m_start, so the bounds are worked
    // out again each round.
    while (m_pending_start + int64_t(m_pending.size()) >= next_keep_end() + tail) {
        if (!submit(next_keep_end() + tail, false)) {
            return false;
        }
    }
    return true;
}

bool chunked_aac_encoder::finish() {
    if (int err = m_resampler.flush(m_pending); err < 0) {
        return fail(err);
    }
    return submit(m_pending_start + int64_t(m_pending.size()), true);
}

bool chunked_aac_encoder::submit(int64_t end, bool last) {
    auto c = std::make_unique<chunk>();
    const int64_t lead = int64_t(kLeadFrames) * m_frame_size;
    c->first_sample = std::max<int64_t>(m_start - lead, 0);
    // The first chunk has no lower bound, so that priming packets with negative times are kept
    // too.
    c->keep_from = m_start == 0 ? std::numeric_limits<int64_t>::min() : m_start;
    c->keep_to = last ? std::numeric_limits<int64_t>::max() : next_keep_end();
    c->last = last;
    c->samples.assign(m_pending.begin() + (c->first_sample - m_pending_start),
                      m_pending.begin() + (end - m_pending_start));
    {
        std::unique_lock lock(m_lock);
        const size_t room = size_t(2 * m_workers + 2);
        // The limit counts chunks until they are wholly taken, so a slow consumer holds back the
        // producer and memory stays bounded: 4 workers allow 10 chunks.
        m_changed.wait(lock, [&] { return m_cancelled || m_error != 0 || m_chunks.size() < room; });
        if (m_cancelled || m_error != 0) {
            return false;
        }
        // The job is a plain pointer; m_chunks owns the chunk, whose address does not change as
        // the deque grows.
        m_jobs.push_back(c.get());
        m_chunks.push_back(std::move(c));
        m_finished = last;
        m_changed.notify_all();
    }
    if (last) {
        m_pending = {};
        return true;
    }
    m_start = next_keep_end();
    m_length = std::min(2 * m_length, m_chunk_frames);
    // What the next chunk needs: from its lead on (never past what is held).
    const int64_t held_to = m_pending_start + int64_t(m_pending.size());
    // After a first chunk of 16 frames of 1024 samples, m_start is 16384 and the samples from
    // 12288 on stay, which is the next chunk's first_sample.
    const int64_t keep_from = std::clamp<int64_t>(m_start - lead, m_pending_start, held_to);
    m_pending.erase(m_pending.begin(), m_pending.begin() + (keep_from - m_pending_start));
    m_pending_start = keep_from;
    return true;
}

void chunked_aac_encoder::work() {
    for (;;) {
        chunk* c = nullptr;
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [&] { return m_cancelled || !m_jobs.empty(); });
            if (m_cancelled) {
                return;
            }
            c = m_jobs.front();
            m_jobs.pop_front();
        }
        const int err = encode(*c);
        c->samples = {};
        std::lock_guard lock(m_lock);
        // The state changes under m_lock, which makes the packets written before it visible to
        // take().
        c->state = err == 0 ? chunk_state::done : chunk_state::failed;
        if (err != 0 && m_error == 0) {
            m_error = err;
        }
        m_changed.notify_all();
    }
}

int chunked_aac_encoder::encode(chunk& c) const {
    int err = 0;
    codec_context context = open_aac_context(m_global_header, &err);
    if (!context) {
        return err;
    }
    const aac_packet_out keep = [&c](AVPacket* p) {
        // The range is half open, so a packet right at a join belongs to the later chunk alone.
        // Returning true lets encoding go on past a packet that is not kept.
        if (p->pts < c.keep_from || p->pts >= c.keep_to) {
            return true;
        }
        std::unique_ptr<AVPacket, packet_free> kept(av_packet_alloc());
        if (!kept) {
            return false;
        }
        av_packet_move_ref(kept.get(), p);
        c.packets.push_back(std::move(kept));
        return true;
    };
    err =
        encode_aac(context.get(), c.samples.data(), c.samples.size(), c.first_sample, c.last, keep);
    if (err == 0) {
        err = drain_aac(context.get(), keep);
    }
    // The callback refuses only when no packet can be allocated, so a positive result is reported
    // as ENOMEM.
    return err > 0 ? AVERROR(ENOMEM) : err;
}

bool chunked_aac_encoder::take(int64_t until, const packet_out& out) {
    for (;;) {
        if (until <= m_taken_to) {
            return true;
        }
        chunk* c = nullptr;
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [&] {
                return m_cancelled || m_error != 0 ||
                       (!m_chunks.empty() && m_chunks.front()->state == chunk_state::done) ||
                       (m_chunks.empty() && m_finished);
            });
            if (m_cancelled || m_error != 0) {
                return false;
            }
            if (m_chunks.empty()) {
                return true;  // everything taken
            }
            c = m_chunks.front().get();
        }
        // This runs without the lock: the worker no longer touches a chunk that is done, and only
        // the consumer removes it from the list.
        for (; c->taken < c->packets.size(); ++c->taken) {
            AVPacket* p = c->packets[c->taken].get();
            // The packet stays where it is and c->taken remembers the place for a call with a
            // later time.
            if (p->pts >= until) {
                return true;
            }
            if (!out(p, m_context->time_base)) {
                // A refused packet counts as taken and is not offered again.
                ++c->taken;
                return false;
            }
        }
        // This must be read before pop_front() frees the chunk. After the last chunk it is the
        // largest int64_t, so later calls return at once.
        m_taken_to = c->keep_to;
        std::lock_guard lock(m_lock);
        m_chunks.pop_front();
        m_changed.notify_all();
    }
}

}  // namespace zeb::exporting
