#include "app/trip_glance.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <utility>

#include "lang/lang_string.h"

namespace zeb {

namespace {

constexpr double kKmhPerKnot = 1.852;

QString Clock(int64_t ms) {
    const int64_t s = std::max<int64_t>(ms, 0) / 1000;
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                             static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
}

}  // namespace

exporting::trip_track TripTrackOf(const scan_result& scan) {
    exporting::trip_track track;
    track.fixes = scan.fixes;
    track.g_x = scan.g_x;
    track.g_y = scan.g_y;
    track.g_z = scan.g_z;
    track.frame_times_ms = scan.frame_times_ms;
    const std::vector<int64_t>& groups = scan.index_offsets;
    if (scan.group_numbers.size() != groups.size())
        return track;
    // Both lists are in file order: one pass moves to the group of each frame in turn.
    track.frame_groups.reserve(scan.frame_offsets.size());
    size_t next = 0;  // the first listed group that starts after the frame
    for (const int64_t frame : scan.frame_offsets) {
        while (next < groups.size() && groups[next] < frame)
            ++next;
        track.frame_groups.push_back(next == 0 ? 0 : scan.group_numbers[next - 1]);
    }
    return track;
}

namespace {

// The km/h of each group's fix by group number; of two fixes with one number the first counts.
class group_speeds {
  public:
    explicit group_speeds(std::span<const trip_fix> fixes) {
        m_speeds.reserve(fixes.size());
        for (const trip_fix& f : fixes)
            m_speeds.emplace_back(f.group, f.speed_knots * kKmhPerKnot);
        auto byGroup = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(m_speeds.begin(), m_speeds.end(), byGroup))
            std::stable_sort(m_speeds.begin(), m_speeds.end(), byGroup);
        const auto sameGroup = [](const auto& a, const auto& b) { return a.first == b.first; };
        m_speeds.erase(std::unique(m_speeds.begin(), m_speeds.end(), sameGroup), m_speeds.end());
    }
    // NaN for a group without a fix.
    double of(int64_t group) const {
        const auto it = std::lower_bound(m_speeds.begin(), m_speeds.end(), group,
                                         [](const auto& s, int64_t g) { return s.first < g; });
        return it != m_speeds.end() && it->first == group
                   ? it->second
                   : std::numeric_limits<double>::quiet_NaN();
    }

  private:
    std::vector<std::pair<int64_t, double>> m_speeds;
};

// The glance from its parts: the G series, the frame times (empty: timed by the frame rate),
// the speed per frame (or none) and the fixes.
// The events of the G series, timed from the first frame time when times are given (else by
// the frame rate).
std::vector<g_event> EventsOf(std::span<const uint8_t> x, std::span<const uint8_t> y,
                              std::span<const uint8_t> z, std::span<const int64_t> times,
                              int thresholdMilliG) {
    g_event_options options;
    options.threshold_milli_g = thresholdMilliG;
    std::vector<g_event> events = detect_g_events(x, y, z, times, options);
    if (!times.empty()) {
        for (g_event& e : events)
            e.time_ms -= times.front();
    }
    return events;
}

trip_glance Assemble(std::span<const uint8_t> x, std::span<const uint8_t> y,
                     std::span<const uint8_t> z, std::span<const int64_t> times,
                     frame_speeds speeds, std::span<const trip_fix> fixes, int thresholdMilliG) {
    trip_glance g;
    g.speedKmh = std::move(speeds);
    g.events = EventsOf(x, y, z, times, thresholdMilliG);
    g.summary = summarise_trip(fixes);
    return g;
}

}  // namespace

frame_speeds SpeedsOfTrack(const exporting::trip_track& track) {
    const group_speeds speeds(track.fixes);
    frame_speeds out;
    const std::vector<int64_t>& groups = track.frame_groups;
    out.frame_count = static_cast<int64_t>(groups.size());
    // A group's frames come one after another: one run and one look-up per group.
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i == 0 || groups[i] != groups[i - 1])
            out.add(static_cast<int64_t>(i), speeds.of(groups[i]));
    }
    return out;
}

trip_glance GlanceOf(std::span<const uint8_t> x, std::span<const uint8_t> y,
                     std::span<const uint8_t> z, const exporting::trip_track& track,
                     int thresholdMilliG) {
    // The track lists the same frames as the scan; its speeds and times are used only when it
    // does, so that each lies under its own frame.
    const size_t n = std::min({x.size(), y.size(), z.size()});
    frame_speeds speeds;
    if (!track.frame_groups.empty() && track.frame_groups.size() == n)
        speeds = SpeedsOfTrack(track);
    std::span<const int64_t> times;
    if (track.frame_times_ms.size() == n)
        times = track.frame_times_ms;
    return Assemble(x, y, z, times, std::move(speeds), track.fixes, thresholdMilliG);
}

size_t SeriesLength(const scan_result& scan) {
    return std::min({scan.g_x.size(), scan.g_y.size(), scan.g_z.size()});
}

frame_speeds SpeedsOfScan(const scan_result& scan) {
    const size_t n = SeriesLength(scan);
    const std::vector<int64_t>& frames = scan.frame_offsets;
    const std::vector<int64_t>& groups = scan.index_offsets;
    frame_speeds speeds;
    if (!scan.has_gps || frames.empty() || frames.size() != n ||
        scan.group_numbers.size() != groups.size())
        return speeds;
    // A frame belongs to the last listed group that starts before it, as TripTrackOf finds it
    // (frames before the first group count as group number 0): group k's frames begin at the
    // first frame past its start. Each group's first frame is searched for from the last one's:
    // in steps that double until one passes it, then by halves within the last step, so that
    // a group of k frames costs about 2 log k look-ups close together instead of a search over
    // every frame left (millions, in a long recording).
    const group_speeds byGroup(scan.fixes);
    speeds.frame_count = static_cast<int64_t>(n);
    auto from = frames.begin();
    auto firstAfter = [&](int64_t start) {
        if (from == frames.end() || *from > start)
            return from;
        auto known = from;  // *known <= start
        for (ptrdiff_t step = 1;; step *= 2) {
            const ptrdiff_t left = frames.end() - known;
            const auto probe = step < left ? known + step : frames.end();
            if (probe == frames.end() || *probe > start)
                return std::upper_bound(known + 1, probe, start);
            known = probe;
        }
    };
    if (groups.empty() || frames.front() <= groups.front())
        speeds.add(0, byGroup.of(0));
    for (size_t k = 0; k < groups.size(); ++k) {
        from = firstAfter(groups[k]);
        if (from == frames.end())
            break;
        // A group with no frame of its own gives way to the next one, which starts at the same
        // frame (add replaces its run).
        speeds.add(from - frames.begin(), byGroup.of(scan.group_numbers[k]));
    }
    return speeds;
}

std::vector<g_event> EventsOfScan(const scan_result& scan, int thresholdMilliG) {
    std::span<const int64_t> times;
    if (scan.has_gps && scan.frame_times_ms.size() == SeriesLength(scan))
        times = scan.frame_times_ms;
    return EventsOf(scan.g_x, scan.g_y, scan.g_z, times, thresholdMilliG);
}

trip_summary SummaryOfScan(const scan_result& scan) {
    return summarise_trip(scan.has_gps ? std::span<const trip_fix>(scan.fixes)
                                       : std::span<const trip_fix>());
}

trip_glance GlanceOfScan(const scan_result& scan, int thresholdMilliG) {
    trip_glance g;
    g.speedKmh = SpeedsOfScan(scan);
    g.events = EventsOfScan(scan, thresholdMilliG);
    g.summary = SummaryOfScan(scan);
    return g;
}

int64_t EventTimeMs(const trip_glance& glance, const g_event& event) {
    if (event.time_ms >= 0)
        return event.time_ms;
    return event.peak_frame * 1000 / std::max<int64_t>(glance.frameRate, 1);
}

QString EventText(const trip_glance& glance, const g_event& event) {
    static constexpr char kAxes[] = {'X', 'Y', 'Z'};
    return QString::asprintf("%s  %c %+d mG", qPrintable(Clock(EventTimeMs(glance, event))),
                             kAxes[static_cast<int>(event.axis)], event.peak_milli_g);
}

QString SummaryText(const trip_summary& s) {
    if (!s.has_fix)
        return GetLangString(u"TRIP_NO_FIX"_qs, u"No GPS fix in this recording."_qs);
    QStringList lines;
    lines << GetLangString(u"TRIP_DISTANCE"_qs, u"Distance"_qs) +
                 QString::asprintf(" : %.2f km", s.distance_km);
    lines << GetLangString(u"TRIP_MOVING"_qs, u"Moving time"_qs) + u" : "_qs + Clock(s.moving_ms);
    lines << GetLangString(u"TRIP_TOP"_qs, u"Top speed"_qs) +
                 QString::asprintf(" : %.1f km/h", s.top_kmh);
    lines << GetLangString(u"TRIP_AVERAGE"_qs, u"Average speed"_qs) +
                 QString::asprintf(" : %.1f km/h", s.average_kmh);
    return lines.join(u'\n');
}

}  // namespace zeb
