#pragma once
// The loading of a recording opened for playing: the player's open (its index searches) and one
// whole-file scan through the player, on a worker thread while the user-interface thread waits
// in the modal progress dialog, whose bar follows the bytes scanned. It draws the G-sensor chart
// as the series are ready and gives what it found as one value, which the view applies once the
// dialog has returned.
//
// Threads: LoadGSensorProc runs on the dialog's worker; it calls the player while the
// user-interface thread's timers and video reports leave the player alone (the view's
// player_use is `loading`; the timers may still call the player's status getters), and draws
// into the chart under the chart's own lock. RunGSensorLoading runs on the user-interface
// thread. Ownership: the result is the caller's.

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "app/gsensor_series.h"
#include "app/trip_glance.h"
#include "engine/media_types.h"
#include "source/i_media_source.h"

class QWidget;

namespace zeb {

class CClientSite;
class CProgressDlg;
class CVelaChart;

// What the worker opens, and where the player sends the recording's pictures.
struct open_request {
    source_open_params params;
    picture_callback callback = nullptr;
    void* context = nullptr;
};

struct loaded_record {
    bool opened = false;  // the player's open succeeded; the player then holds the recording
    // The position slider's frame offsets and the group list; empty when the open or the scan
    // found no picture.
    std::vector<int64_t> frameOffsets;
    std::vector<int64_t> indexOffsets;
    // The series drawn into the chart; none when there is no chart or the file has no samples.
    std::optional<gsensor_series> series;
    std::vector<std::pair<double, double>> track;  // the route, empty without GPS data
    QString trackCall;                             // the map's showTrack call for it
    bool hasGps = false;
    // Speeds per frame, G-sensor events and the trip summary; the events are found with the
    // threshold given to the loading.
    trip_glance glance;
};

// What the trip views ask of the loading: the events are found with the threshold (see
// trip_settings.h). The GPS speeds and the summary come from the scan's fixes (none without GPS
// data).
struct trip_loading {
    int eventThresholdMilliG = kDefaultEventThresholdMilliG;
};

// The worker, under `dlg`: opens `open` in the player, scans it, posts the bytes scanned as
// WM_PROGRESS_LOAD and, as its last use of the dialog, WM_PROGRESS_DONE.
loaded_record LoadGSensorProc(CProgressDlg& dlg, CClientSite& player, open_request& open,
                              CVelaChart* chart, const trip_loading& trip = {});

// Runs LoadGSensorProc under a progress dialog in G-sensor mode before `view`, modally, and
// returns its result once the dialog has closed.
loaded_record RunGSensorLoading(CClientSite& player, open_request& open, CVelaChart* chart,
                                QWidget* view, const trip_loading& trip = {});

}  // namespace zeb
