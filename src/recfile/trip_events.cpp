#include "recfile/trip_events.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

#include "recfile/telemetry_units.h"

namespace zeb {

namespace {

// A sensor byte as a bin in value order: the signed sample + 128.
int bin_of(uint8_t raw) {
    return int(int8_t(raw)) + 128;
}

int milli_g_of_bin(int bin) {
    return (bin - 128) * 16;
}

// The lower median of a sliding window of sensor bytes, kept as a histogram of the 256 values
// and moved step by step, so that a window of any length costs about the same per frame.
class running_median {
  public:
    void add(int bin) {
        ++m_hist[size_t(bin)];
        ++m_count;
        m_below += bin < m_bin ? 1 : 0;
    }
    void remove(int bin) {
        --m_hist[size_t(bin)];
        --m_count;
        m_below -= bin < m_bin ? 1 : 0;
    }
    // The window must not be empty.
    int median() {
        const int64_t need = (m_count + 1) / 2;
        while (m_below + m_hist[size_t(m_bin)] < need) {
            m_below += m_hist[size_t(m_bin)];
            ++m_bin;
        }
        while (m_below >= need) {
            --m_bin;
            m_below -= m_hist[size_t(m_bin)];
        }
        return m_bin;
    }

  private:
    std::array<int64_t, 256> m_hist{};
    int64_t m_count = 0;
    int m_bin = 128;      // the median found last
    int64_t m_below = 0;  // values in bins below m_bin
};

struct axis_reading {
    g_axis axis = g_axis::x;
    int level = 0;      // milli-G
    int deviation = 0;  // from the baseline
};

class event_builder {
  public:
    event_builder(const g_event_options& options, std::vector<g_event>& out)
        : m_options(options), m_out(out) {}

    void add(int64_t frame, int64_t time, const axis_reading& strongest) {
        if (std::abs(strongest.deviation) <= m_options.threshold_milli_g) {
            return;
        }
        if (!m_open || time - m_last_time >= m_options.merge_gap_ms) {
            m_out.push_back(g_event{frame, frame, frame, -1, strongest.axis, strongest.deviation,
                                    strongest.level});
            m_open = true;
        }
        g_event& e = m_out.back();
        e.last_frame = frame;
        m_last_time = time;
        if (std::abs(strongest.deviation) > std::abs(e.peak_milli_g)) {
            e.peak_frame = frame;
            e.axis = strongest.axis;
            e.peak_milli_g = strongest.deviation;
            e.level_milli_g = strongest.level;
        }
    }

  private:
    const g_event_options& m_options;
    std::vector<g_event>& m_out;
    bool m_open = false;
    int64_t m_last_time = 0;
};

// Frames are looked at in blocks: where every axis stays within the threshold over all the
// windows of a block's frames, no frame of it can be above the threshold (its reading and the
// window's median both lie between the window's lowest and highest reading), so the block is
// passed over without its medians.
constexpr size_t kBlockFrames = 64;

struct block_range {
    int8_t low = 127, high = -128;  // signed sensor values
};

// The range of each block of kBlockFrames frames of the first n values of one axis.
std::vector<block_range> block_ranges(std::span<const uint8_t> axis, size_t n) {
    std::vector<block_range> out((n + kBlockFrames - 1) / kBlockFrames);
    for (size_t b = 0; b < out.size(); ++b) {
        const size_t from = b * kBlockFrames;
        const size_t to = std::min(from + kBlockFrames, n);
        int8_t low = 127, high = -128;
        for (size_t i = from; i < to; ++i) {
            const auto v = int8_t(axis[i]);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        out[b] = {low, high};
    }
    return out;
}

// Whether no reading of frames [from, to) can deviate by more than the threshold on any axis.
bool quiet(const std::vector<block_range> (&ranges)[3], size_t from, size_t to, int threshold) {
    for (const std::vector<block_range>& axis : ranges) {
        int low = 127, high = -128;
        for (size_t b = from / kBlockFrames; b <= (to - 1) / kBlockFrames; ++b) {
            low = std::min<int>(low, axis[b].low);
            high = std::max<int>(high, axis[b].high);
        }
        if ((high - low) * 16 > threshold) {
            return false;
        }
    }
    return true;
}

// Times for the window, non-decreasing: a time earlier than the one before it (a damaged or
// reset clock) counts as that one, so the window only ever moves forward. The given times
// themselves when they already are so; else made in `own`.
std::span<const int64_t> window_times(std::span<const int64_t> given, size_t n, int rate,
                                      std::vector<int64_t>& own) {
    const bool timed = given.size() >= n;
    if (timed && std::is_sorted(given.begin(), given.begin() + ptrdiff_t(n))) {
        return given.first(n);
    }
    own.resize(n);
    for (size_t i = 0; i < n; ++i) {
        own[i] = timed ? given[i] : int64_t(i) * 1000 / rate;
        if (i > 0 && own[i] < own[i - 1]) {
            own[i] = own[i - 1];
        }
    }
    return own;
}

}  // namespace

std::vector<g_event> detect_g_events(std::span<const uint8_t> x, std::span<const uint8_t> y,
                                     std::span<const uint8_t> z,
                                     std::span<const int64_t> frame_times_ms,
                                     const g_event_options& options) {
    std::vector<g_event> events;
    const size_t n = std::min({x.size(), y.size(), z.size()});
    if (n == 0 || options.threshold_milli_g <= 0) {
        return events;
    }
    const bool timed = frame_times_ms.size() >= n;
    const int rate = options.frame_rate > 0 ? options.frame_rate : 30;
    std::vector<int64_t> own_times;
    const std::span<const int64_t> t = window_times(frame_times_ms, n, rate, own_times);
    const std::span<const uint8_t> series[3] = {x, y, z};
    const std::vector<block_range> ranges[3] = {block_ranges(x, n), block_ranges(y, n),
                                                block_ranges(z, n)};
    running_median medians[3];
    bool counted = false;  // the medians hold exactly the window [lo, hi)
    const int64_t half = std::max<int64_t>(options.baseline_ms, 0) / 2;
    size_t lo = 0, hi = 0;              // the window of frame i is [lo, hi)
    size_t block_lo = 0, block_hi = 0;  // the windows of a block's frames together
    event_builder builder(options, events);
    for (size_t from = 0; from < n; from += kBlockFrames) {
        const size_t to = std::min(from + kBlockFrames, n);
        while (t[block_lo] < t[from] - half) {
            ++block_lo;
        }
        while (block_hi < n && t[block_hi] <= t[to - 1] + half) {
            ++block_hi;
        }
        if (quiet(ranges, block_lo, block_hi, options.threshold_milli_g)) {
            counted = false;
            continue;
        }
        for (size_t i = from; i < to; ++i) {
            while (hi < n && t[hi] <= t[i] + half) {
                for (int a = 0; a < 3 && counted; ++a) {
                    medians[a].add(bin_of(series[a][hi]));
                }
                ++hi;
            }
            while (t[lo] < t[i] - half) {
                for (int a = 0; a < 3 && counted; ++a) {
                    medians[a].remove(bin_of(series[a][lo]));
                }
                ++lo;
            }
            if (!counted) {
                for (int a = 0; a < 3; ++a) {
                    medians[a] = running_median{};
                    for (size_t k = lo; k < hi; ++k) {
                        medians[a].add(bin_of(series[a][k]));
                    }
                }
                counted = true;
            }
            axis_reading strongest;
            for (int a = 0; a < 3; ++a) {
                const int level = GRawToMilliG(series[a][i]);
                const int deviation = level - milli_g_of_bin(medians[a].median());
                if (a == 0 || std::abs(deviation) > std::abs(strongest.deviation)) {
                    strongest = {g_axis(a), level, deviation};
                }
            }
            builder.add(int64_t(i), t[i], strongest);
        }
    }
    if (timed) {
        for (g_event& e : events) {
            e.time_ms = frame_times_ms[size_t(e.peak_frame)];
        }
    }
    return events;
}

int next_event(std::span<const g_event> events, int64_t frame) {
    auto it = std::upper_bound(events.begin(), events.end(), frame,
                               [](int64_t f, const g_event& e) { return f < e.peak_frame; });
    return it == events.end() ? -1 : int(it - events.begin());
}

int previous_event(std::span<const g_event> events, int64_t frame) {
    auto it = std::lower_bound(events.begin(), events.end(), frame,
                               [](const g_event& e, int64_t f) { return e.peak_frame < f; });
    return it == events.begin() ? -1 : int(it - events.begin()) - 1;
}

}  // namespace zeb
