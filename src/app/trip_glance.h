#pragma once
// The trip at a glance for the window: the GPS speed of every frame (one value per frame
// group) for the chart's speed curve, the G-sensor events for the marks and the event keys, and the
// trip summary. Made on the loading worker from the whole-file scan alone (its G series, and the
// trip track taken from its fixes and frame times); plain data afterwards. Pure functions, any
// thread.

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "export/trip_track.h"
#include "recfile/trip_events.h"
#include "recfile/trip_summary.h"
#include "source/scan_result.h"
#include "views/frame_speeds.h"

namespace zeb {

struct trip_glance {
    // km/h of each frame (the speed of its group's fix), a run for each group's frames; NaN for
    // a frame whose group has no fix. Empty when the recording has no GPS data.
    frame_speeds speedKmh;
    std::vector<g_event> events;  // by peak frame; frames index the position slider
    trip_summary summary;
    int64_t frameRate = 30;  // frames per second, for the events' times when none were read
};

// The trip track of a recording from its complete whole-file scan: the fixes, frame times and
// frame groups read_trip_track finds, for the frames the scan lists (each frame in the listed
// group whose index record is the last one before it), and the scan's G series; the file is
// not read again. No frame groups when the scan's group numbers do not match its group list.
exporting::trip_track TripTrackOf(const scan_result& scan);

// The speed of each of the track's frames, as above: a run wherever the frame group changes.
frame_speeds SpeedsOfTrack(const exporting::trip_track& track);

// The glance of a recording from the scan's raw G series (one byte per listed frame) and its
// trip track (empty without GPS data: then no speeds and no summary).
trip_glance GlanceOf(std::span<const uint8_t> x, std::span<const uint8_t> y,
                     std::span<const uint8_t> z, const exporting::trip_track& track,
                     int thresholdMilliG);

// GlanceOf(scan.g_x, scan.g_y, scan.g_z, TripTrackOf(scan), thresholdMilliG) for a scan with
// GPS data, and with an empty track for one without, made without the track's copies of the
// scan's lists.
trip_glance GlanceOfScan(const scan_result& scan, int thresholdMilliG);
// The frames the scan's three G series all cover.
size_t SeriesLength(const scan_result& scan);
// Its three parts, each on its own: any of them may run on a thread of its own over one scan
// while the others do (they only read it).
// The speeds from the scan's group list and frame offsets (both in file order) without a value
// per frame: a run for each listed group with frames.
frame_speeds SpeedsOfScan(const scan_result& scan);
std::vector<g_event> EventsOfScan(const scan_result& scan, int thresholdMilliG);
trip_summary SummaryOfScan(const scan_result& scan);

// Time of an event from the first frame, in ms.
int64_t EventTimeMs(const trip_glance& glance, const g_event& event);
// "00:01:23  X +640 mG": the event's time from the start, axis and deviation.
QString EventText(const trip_glance& glance, const g_event& event);
// The summary's lines ("Distance 1.23 km", ...), or the text saying there is no fix.
QString SummaryText(const trip_summary& summary);

}  // namespace zeb
