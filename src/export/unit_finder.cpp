/*
 * Splits the pictures [m_from, m_to) into batches that worker threads search for units ahead of
 * the copy. start() launches the workers, and each loops in work(): it claims the next batch under
 * m_lock, fills it in search() without the lock, then marks it done. wait() names the batch the
 * copy has reached, which moves the window of batches the workers may take, and sleeps until that
 * batch is done. Without workers, wait() calls search() itself, so both routes leave their results
 * in m_batches.
 */
#include "export/unit_finder.h"

#include <algorithm>
#include <system_error>

#include "export/h264_samples.h"

namespace zeb::exporting {

unit_finder::unit_finder(const clip_plan& plan, const std::string& path, int64_t from, int64_t to,
                         const std::atomic<bool>* stop)
    : m_plan(plan), m_path(path), m_from(from), m_to(std::max(from, to)), m_stop(stop) {
    // Rounds up so that a short last batch gets an entry too: 300 pictures give (300 + 127) / 128
    // = 3 batches.
    m_batches.resize(size_t((m_to - m_from + kBatchFrames - 1) / kBatchFrames));
}

unit_finder::~unit_finder() {
    {
        // Set under the lock, so that a worker between testing its wait condition and falling
        // asleep cannot miss the wake-up.
        std::lock_guard lock(m_lock);
        m_cancel = true;
    }
    m_moved.notify_all();
    for (std::thread& t : m_workers) {
        t.join();
    }
}

bool unit_finder::stopping() const {
    return m_cancel.load(std::memory_order_relaxed) ||
           (m_stop != nullptr && m_stop->load(std::memory_order_relaxed));
}

void unit_finder::start(int workers) {
    const int64_t wanted = std::min<int64_t>(workers, int64_t(m_batches.size()));
    for (int64_t i = 0; i < wanted; ++i) {
        try {
            m_workers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Threads already started carry on; if there are none, wait() does the searching.
            break;
        }
    }
}

void unit_finder::work() {
    // A file of its own: the kernel's read-ahead follows each worker's run of batches.
    FileIO file;
    file.open(m_path);  // a file that cannot be opened gives no units: the copy says why
    file.advise(read_pattern::streaming);
    std::vector<uint8_t> bytes;
    for (;;) {
        int64_t b = 0;
        {
            std::unique_lock lock(m_lock);
            // While m_asked is 0, batches 0 to 15 may be taken; batch 16 has to wait until the
            // copy reaches batch 1.
            m_moved.wait(lock, [&] { return stopping() || m_next < m_asked + kAhead; });
            if (stopping()) {
                // Releases an owner asleep in wait() for a batch that may now stay unfinished.
                m_ended = true;
                m_changed.notify_all();
                return;
            }
            if (m_next >= int64_t(m_batches.size())) {
                return;
            }
            b = m_next++;
            m_batches[size_t(b)].state = batch_state::searching;
        }
        search(b, file, bytes);
        std::lock_guard lock(m_lock);
        // A search cut short by a stop is marked done as well; the pictures it did not reach keep
        // 0 units.
        m_batches[size_t(b)].state = batch_state::done;
        m_changed.notify_all();
    }
}

void unit_finder::search(int64_t b, const FileIO& file, std::vector<uint8_t>& bytes) {
    batch& out = m_batches[size_t(b)];
    const int64_t first = m_from + b * kBatchFrames;
    const int64_t last = std::min(first + kBatchFrames, m_to);
    out.first.assign(size_t(last - first), 0);
    out.units.assign(size_t(last - first), 0);
    length_prefixer prefixer;
    for (int64_t n = first; n < last && !stopping(); ++n) {
        const planned_frame& pf = m_plan.frames[size_t(n)];
        bytes.resize(pf.payload_size);
        if (!file.is_open() ||
            file.read_at(pf.payload_at, bytes.data(), pf.payload_size) != pf.payload_size) {
            continue;
        }
        const size_t before = out.bounds.size();
        const bool found = prefixer.unit_bounds(bytes.data(), bytes.size(), out.bounds);
        const size_t units = (out.bounds.size() - before) / 2;
        // A picture of too many units is read again by the copy.
        if (!found || units > UINT16_MAX || before > UINT32_MAX) {
            // Takes back the offsets this picture added, so that the next one starts at `before`
            // again.
            out.bounds.resize(before);
            continue;
        }
        // An index rather than a pointer, since bounds may move in memory while later pictures
        // append to it.
        out.first[size_t(n - first)] = uint32_t(before);
        out.units[size_t(n - first)] = uint16_t(units);
    }
}

found_units unit_finder::wait(int64_t n) {
    if (n < m_from || n >= m_to) {
        return {};
    }
    const int64_t b = (n - m_from) / kBatchFrames;
    // Once a batch was seen done under the lock, its other pictures are answered without locking.
    if (b != m_known) {
        std::unique_lock lock(m_lock);
        if (b != m_asked) {
            m_asked = b;
            m_moved.notify_all();
        }
        if (m_workers.empty() && m_batches[size_t(b)].state == batch_state::queued) {
            std::vector<uint8_t> bytes;
            m_batches[size_t(b)].state = batch_state::searching;
            lock.unlock();
            if (!m_file.is_open()) {
                m_file.open(m_path);
            }
            search(b, m_file, bytes);
            lock.lock();
            m_batches[size_t(b)].state = batch_state::done;
        }
        m_changed.wait(lock,
                       [&] { return m_batches[size_t(b)].state == batch_state::done || m_ended; });
        if (m_batches[size_t(b)].state != batch_state::done) {
            return {};
        }
        m_known = b;
    }
    const batch& in = m_batches[size_t(b)];
    // For n = m_from + 300, b is 2 and the index is 300 - 256 = 44.
    const size_t i = size_t(n - m_from - b * kBatchFrames);
    if (in.units[i] == 0) {
        return {};
    }
    return {in.bounds.data() + in.first[i], in.units[i]};
}

}  // namespace zeb::exporting
