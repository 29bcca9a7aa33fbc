#pragma once
// AAC of a long run of sound, encoded in chunks on worker threads into the stream one encoder
// would give: the same framing, the same packet times, frame for frame the same input. Chunk k
// keeps the stream's frames from S(k) to S(k+1); it is encoded from kLeadFrames before S(k), so
// that the encoder's filters, window choice and rate control have settled on the same sound,
// to kTailFrames after S(k+1), the overlap and look-ahead of its last kept frame. The first
// chunk keeps its priming frame; the last is encoded to the end of the run and drained. Chunks
// start small (the first pictures wait for them) and grow to kChunkFrames.
//
// Threads: put() and finish() on one producing thread, take() on one consuming thread, the
// workers are the object's own; open() and the destructor on the owner's thread (no put or take
// running). m_lock guards the chunk list, the job queue, the chunks' states and the flags; it is
// never held while encoding or while a packet is handed out. A chunk's samples and packets
// belong to its worker until it is marked done, then to the consumer.

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "export/sound_track.h"

namespace zeb::exporting {

// The processors this process may run on (its affinity), at least 1.
int usable_processors();

class chunked_aac_encoder : public sound_encoder {
  public:
    static constexpr int kFirstChunkFrames = 16;
    static constexpr int kChunkFrames = 128;
    static constexpr int kLeadFrames = 4;
    static constexpr int kTailFrames = 2;

    // workers: encoding threads; chunk_frames: the largest chunk, in frames (tests use small
    // ones to make many joins).
    explicit chunked_aac_encoder(int workers, int chunk_frames = kChunkFrames);
    ~chunked_aac_encoder() override;
    chunked_aac_encoder(const chunked_aac_encoder&) = delete;
    chunked_aac_encoder& operator=(const chunked_aac_encoder&) = delete;

    // Makes the stream's codec context (its parameters are every chunk's) and starts the
    // workers; 0 or an AVERROR code.
    int open(bool global_header);
    const AVCodecContext* context() const { return m_context.get(); }

    // Producer. put() waits while enough chunks are queued or not yet taken; false once the
    // encoding failed or was cancelled.
    bool put(const uint8_t* mulaw, size_t n) override;
    bool finish() override;
    int error() const override;

    // Consumer: hands `out`, in order, every packet whose time (in the context's time base)
    // is before `until`, waiting for the chunks that hold them; after finish(), INT64_MAX
    // takes the rest. False when the encoding failed or was cancelled, or `out` refused.
    bool take(int64_t until, const packet_out& out);

    // Ends the work from any thread: waiting producers and consumers return false.
    void cancel();

  private:
    enum class chunk_state { queued, encoding, done, failed };
    struct packet_free {
        void operator()(AVPacket* p) const { av_packet_free(&p); }
    };
    struct chunk {
        int64_t first_sample = 0;  // of samples[0] in the stream
        int64_t keep_from = 0, keep_to = 0;
        bool last = false;
        std::vector<float> samples;
        std::vector<std::unique_ptr<AVPacket, packet_free>> packets;
        size_t taken = 0;  // packets handed out (consumer's own)
        chunk_state state = chunk_state::queued;
        int error = 0;
    };

    void work();
    int encode(chunk& c) const;
    // Submits the next chunk with the pending samples up to `end`.
    bool submit(int64_t end, bool last);
    int64_t next_keep_end() const { return m_start + int64_t(m_length) * m_frame_size; }
    bool fail(int err);

    int m_workers;
    int m_chunk_frames;
    bool m_global_header = false;
    codec_context m_context;
    int m_frame_size = 1024;
    mulaw_resampler m_resampler;
    // Producer's own: resampled samples from m_pending_start that the next chunk needs, and
    // that chunk's first kept sample and length in frames.
    std::vector<float> m_pending;
    int64_t m_pending_start = 0;
    int64_t m_start = 0;
    int m_length = 0;
    // Consumer's own: the stream's time up to which every packet is taken.
    int64_t m_taken_to = INT64_MIN;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;            // a chunk done or taken, a job queued, cancel
    std::deque<std::unique_ptr<chunk>> m_chunks;  // submitted and not wholly taken, in order
    std::deque<chunk*> m_jobs;                    // queued chunks, oldest first
    bool m_finished = false;                      // the last chunk is submitted
    bool m_cancelled = false;
    int m_error = 0;  // the first failure of a worker or the producer
    std::vector<std::thread> m_threads;
};

}  // namespace zeb::exporting
