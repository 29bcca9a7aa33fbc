#pragma once
// The trip at a glance for the window: the GPS speed of every frame for the chart's speed
// curve, the G-sensor events for the marks and the event keys, and the trip summary. Made on
// the loading worker from the scan's G series and one trip track; plain data afterwards.
// Pure functions, any thread.

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "export/trip_track.h"
#include "recfile/trip_events.h"
#include "recfile/trip_summary.h"

namespace zeb {

struct trip_glance {
    // km/h of each frame (the speed of its group's fix); NaN for a frame whose group has no fix.
    // Empty when the recording has no GPS data.
    std::vector<double> speedKmh;
    std::vector<g_event> events;  // by peak frame; frames index the position slider
    trip_summary summary;
    int64_t frameRate = 30;  // frames per second, for the events' times when none were read
};

// The speed of each of the track's frames, as above.
std::vector<double> SpeedPerFrame(const exporting::trip_track& track);

// The glance of a recording from the scan's raw G series (one byte per listed frame) and its
// trip track (empty without GPS data: then no speeds and no summary).
trip_glance GlanceOf(std::span<const uint8_t> x, std::span<const uint8_t> y,
                     std::span<const uint8_t> z, const exporting::trip_track& track,
                     int thresholdMilliG);

// Time of an event from the first frame, in ms.
int64_t EventTimeMs(const trip_glance& glance, const g_event& event);
// "00:01:23  X +640 mG": the event's time from the start, axis and deviation.
QString EventText(const trip_glance& glance, const g_event& event);
// The summary's lines ("Distance 1.23 km", ...), or the text saying there is no fix.
QString SummaryText(const trip_summary& summary);

}  // namespace zeb
