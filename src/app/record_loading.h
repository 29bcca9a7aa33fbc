#pragma once
// The loading of a recording opened for playing: one whole-file scan through the player on a
// worker thread while the user-interface thread waits in the modal progress dialog. It draws the
// G-sensor chart as the series are ready and gives what it found as one value, which the view
// applies once the dialog has returned.
//
// Threads: LoadGSensorProc runs on the dialog's worker; it calls the player while the
// user-interface thread's timers and video reports leave the player alone (the view's
// player_use is `loading`), and draws into the chart under the chart's own lock.
// RunGSensorLoading runs on the user-interface thread. Ownership: the result is the caller's.

#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/gsensor_series.h"
#include "app/trip_glance.h"

class QWidget;

namespace zeb {

class CClientSite;
class CProgressDlg;
class CVelaChart;

struct loaded_record {
    // The series drawn into the chart; none when there is no chart or the file has no samples.
    std::optional<gsensor_series> series;
    std::vector<std::pair<double, double>> track;  // the route, empty without GPS data
    QString trackCall;                             // the map's showTrack call for it
    bool hasGps = false;
    // Speeds per frame, G-sensor events and the trip summary; the events are found with the
    // threshold given to the loading.
    trip_glance glance;
};

// The worker, under `dlg`: posts its progress and, as its last use of the dialog,
// WM_PROGRESS_DONE.
// What the trip views ask of the loading: the GPS speeds come from a trip track of `path`, read
// on a helper thread of its own beside the chart's (none without GPS data or a path); the
// events are found with the threshold (see trip_settings.h).
struct trip_loading {
    std::string path;
    int eventThresholdMilliG = kDefaultEventThresholdMilliG;
};

loaded_record LoadGSensorProc(CProgressDlg& dlg, CClientSite& player, CVelaChart* chart,
                              const trip_loading& trip = {});

// Runs LoadGSensorProc under a progress dialog in G-sensor mode before `view`, modally, and
// returns its result once the dialog has closed.
loaded_record RunGSensorLoading(CClientSite& player, CVelaChart* chart, QWidget* view,
                                const trip_loading& trip = {});

}  // namespace zeb
