#pragma once
// The loading of a recording opened for playing: the player's open (its index searches) and one
// whole-file scan through the player, on a worker thread while the user-interface thread waits
// in the modal progress dialog, whose bar follows the bytes scanned. It draws the G-sensor chart
// as the series are ready and gives what it found as one value, which the view applies once the
// dialog has returned. The chart, the route's map script and the trip at a glance may still be
// in the making then, on threads of their own, until FinishLoading joins them: the view asks for
// the first picture before it does.
//
// Threads: LoadGSensorProc runs on the dialog's worker; it calls the player while the
// user-interface thread's timers and video reports leave the player alone (the view's
// player_use is `loading`; the timers may still call the player's status getters).
// RunGSensorLoading runs on the user-interface thread. The threads of unfinished_loading only
// read the scan it holds for them; the chart's draws into the chart under the chart's own lock.
// Ownership: the result is the caller's.

#include <QString>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/gsensor_series.h"
#include "app/trip_glance.h"
#include "engine/media_types.h"
#include "source/i_media_source.h"
#include "source/scan_result.h"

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

// What a loading may leave running once its worker has ended, so that the first picture need
// not wait for it: the chart's drawing, the map's script for the route and the three parts of
// the trip at a glance, each on a thread of its own over the scan they read, which this holds
// until they are joined.
// Joined by take, or else by the destructor (the futures go before the scan they read).
class unfinished_loading {
  public:
    // Starts the parts over scan (complete), the events found with thresholdMilliG; the scan's
    // series are drawn into chart unless it is null.
    unfinished_loading(std::unique_ptr<scan_result> scan, int thresholdMilliG, CVelaChart* chart);
    unfinished_loading(const unfinished_loading&) = delete;
    unfinished_loading& operator=(const unfinished_loading&) = delete;

    // The scan's frames; any thread, while the parts run.
    size_t frameCount() const { return m_scan->frame_offsets.size(); }

    struct result {
        trip_glance glance;
        QString trackCall;  // ShowTrackCall of the route, that of no route without GPS
        std::unique_ptr<scan_result> scan;
    };
    // Waits for the parts; then their results, and the scan's lists are the caller's. Once only.
    result take();

  private:
    std::unique_ptr<scan_result> m_scan;  // read by the parts until they are joined
    std::future<void> m_chartDrawn;       // none without a chart
    std::future<QString> m_trackCall;
    std::future<frame_speeds> m_speeds;
    std::future<std::vector<g_event>> m_events;
    std::future<trip_summary> m_summary;
};

struct loaded_record {
    bool opened = false;  // the player's open succeeded; the player then holds the recording
    // The position slider's frame offsets and the group list; empty when the open or the scan
    // found no picture. This and all below but hasGps are filled in by FinishLoading.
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
    // The route and the glance still being made over the scan whose lists go above once they
    // are done; none when the scan found no picture, and after FinishLoading.
    std::unique_ptr<unfinished_loading> pending;
    bool seriesDrawn = false;  // the scan's series are drawn into the chart

    // The frames listed, before FinishLoading as after it.
    size_t FrameCount() const { return pending ? pending->frameCount() : frameOffsets.size(); }
};

// Waits for what the loading left running and fills in the frame offsets, group list, series,
// route, its call and the glance; nothing for a record without any pending.
void FinishLoading(loaded_record& loaded);

// What the trip views ask of the loading: the events are found with the threshold (see
// trip_settings.h). The GPS speeds and the summary come from the scan's fixes (none without GPS
// data).
struct trip_loading {
    int eventThresholdMilliG = kDefaultEventThresholdMilliG;
};

// The worker, under `dlg`: opens `open` in the player, scans it, posts the bytes scanned as
// WM_PROGRESS_LOAD and, as its last use of the dialog, WM_PROGRESS_DONE. The chart's drawing, the
// route's call and the glance it leaves running (pending) for FinishLoading.
loaded_record LoadGSensorProc(CProgressDlg& dlg, CClientSite& player, open_request& open,
                              CVelaChart* chart, const trip_loading& trip = {});

// Runs LoadGSensorProc under a progress dialog in G-sensor mode before `view`, modally, and
// returns its result once the dialog has closed (FinishLoading completes it).
loaded_record RunGSensorLoading(CClientSite& player, open_request& open, CVelaChart* chart,
                                QWidget* view, const trip_loading& trip = {});

}  // namespace zeb
