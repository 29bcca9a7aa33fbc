#include "app/trip_glance.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <unordered_map>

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

std::vector<double> SpeedPerFrame(const exporting::trip_track& track) {
    std::unordered_map<int64_t, double> byGroup;
    for (const trip_fix& f : track.fixes)
        byGroup.emplace(f.group, f.speed_knots * kKmhPerKnot);
    std::vector<double> out;
    out.reserve(track.frame_groups.size());
    // A group's frames come one after another: one look-up per group.
    int64_t last = 0;
    double speed = std::numeric_limits<double>::quiet_NaN();
    for (size_t i = 0; i < track.frame_groups.size(); ++i) {
        const int64_t group = track.frame_groups[i];
        if (i == 0 || group != last) {
            const auto it = byGroup.find(group);
            speed = it == byGroup.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
            last = group;
        }
        out.push_back(speed);
    }
    return out;
}

trip_glance GlanceOf(std::span<const uint8_t> x, std::span<const uint8_t> y,
                     std::span<const uint8_t> z, const exporting::trip_track& track,
                     int thresholdMilliG) {
    trip_glance g;
    // The track lists the same frames as the scan; its speeds and times are used only when it
    // does, so that each lies under its own frame.
    const size_t n = std::min({x.size(), y.size(), z.size()});
    if (!track.frame_groups.empty() && track.frame_groups.size() == n)
        g.speedKmh = SpeedPerFrame(track);
    std::span<const int64_t> times;
    if (track.frame_times_ms.size() == n)
        times = track.frame_times_ms;
    g_event_options options;
    options.threshold_milli_g = thresholdMilliG;
    g.events = detect_g_events(x, y, z, times, options);
    if (!times.empty()) {
        for (g_event& e : g.events)
            e.time_ms -= times.front();
    }
    g.summary = summarise_trip(track.fixes);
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
