// The loading of a recording opened for playing, under the modal progress dialog.

#include "app/record_loading.h"

#include <algorithm>
#include <climits>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "export/progress_dlg.h"
#include "player/client_site.h"
#include "recfile/telemetry_units.h"
#include "source/scan_result.h"
#include "views/c_vela_chart.h"
#include "views/map_script.h"

namespace zeb {

namespace {

// f on a thread of its own, or at get() on the caller's when no thread can be had.
template <class F>
auto Beside(const F& f) {
    try {
        return std::async(std::launch::async, f);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, f);
    }
}

constexpr double kChartRight = 620;
constexpr double kChartLow = -2000;
constexpr double kChartHigh = 2000;

// The reference lines and the three axes straight from the sensor bytes, without a value for
// every frame; under the chart's own lock.
void DrawChart(CVelaChart& chart, const scan_result& scan) {
    chart.ClearChart();
    const auto count = static_cast<int>(std::min<size_t>(SeriesLength(scan), INT_MAX));
    for (int reference : kReferenceLevels) {
        chart.DrawStrokes(
            chart.LevelStrokesFor(count, reference, 0, kChartRight, kChartLow, kChartHigh),
            kChartReferenceLine);
    }
    const std::pair<const std::vector<uint8_t>*, QRgb> axes[] = {
        {&scan.g_x, kChartTraceX}, {&scan.g_y, kChartTraceY}, {&scan.g_z, kChartTraceZ}};
    for (const auto& [raw, colour] : axes) {
        chart.DrawStrokes(chart.SignedByteStrokesFor(count, raw->data(), kMilliGPerStep, 0,
                                                     kChartRight, kChartLow, kChartHigh),
                          colour);
    }
}

}  // namespace

unfinished_loading::unfinished_loading(std::unique_ptr<scan_result> scan, int thresholdMilliG,
                                       CVelaChart* chart)
    : m_scan(std::move(scan)) {
    const scan_result& s = *m_scan;
    if (chart)
        m_chartDrawn = Beside([&s, chart] { DrawChart(*chart, s); });
    m_trackCall = Beside([&s] {
        const std::vector<std::pair<double, double>> none;
        return ShowTrackCall(s.has_gps ? s.route : none);
    });
    m_speeds = Beside([&s] { return SpeedsOfScan(s); });
    m_events = Beside([&s, thresholdMilliG] { return EventsOfScan(s, thresholdMilliG); });
    m_summary = Beside([&s] { return SummaryOfScan(s); });
}

unfinished_loading::result unfinished_loading::take() {
    result r;
    if (m_chartDrawn.valid())
        m_chartDrawn.get();
    r.trackCall = m_trackCall.get();
    r.glance.speedKmh = m_speeds.get();
    r.glance.events = m_events.get();
    r.glance.summary = m_summary.get();
    r.scan = std::move(m_scan);
    return r;
}

void FinishLoading(loaded_record& loaded) {
    if (!loaded.pending)
        return;
    unfinished_loading::result done = loaded.pending->take();
    loaded.pending.reset();
    scan_result& scan = *done.scan;
    loaded.glance = std::move(done.glance);
    loaded.trackCall = std::move(done.trackCall);
    if (scan.has_gps)
        loaded.track = std::move(scan.route);
    if (loaded.seriesDrawn)
        loaded.series =
            GSensorSeriesOf(std::move(scan.g_x), std::move(scan.g_y), std::move(scan.g_z));
    loaded.frameOffsets = std::move(scan.frame_offsets);
    loaded.indexOffsets = std::move(scan.index_offsets);
}

// The open and the scan read the file, each byte once; everything else is made from the scan's
// lists, on threads of their own left running: the chart's axes, the route's script and the
// trip at a glance's three parts.
loaded_record LoadGSensorProc(CProgressDlg& dlg, CClientSite& player, open_request& open,
                              CVelaChart* chart, const trip_loading& trip) {
    loaded_record loaded;
    dlg.PostProgress(WM_PROGRESS_LOAD, 0, 100);
    std::this_thread::yield();
    loaded.opened = player.open(&open.params, open.callback, open.context, false);
    if (!loaded.opened)
        return loaded;
    read_control control;
    control.progress = [&dlg](int64_t done, int64_t total) {
        if (total > 0)
            dlg.PostProgress(WM_PROGRESS_LOAD, static_cast<uint64_t>(done),
                             static_cast<uint64_t>(total));
    };
    auto scan = std::make_unique<scan_result>(player.scan_recording(control));
    if (scan->status != scan_status::complete || scan->frame_offsets.empty())
        return loaded;
    loaded.hasGps = scan->has_gps;
    loaded.seriesDrawn = chart && SeriesLength(*scan) > 0;
    // The chart, the route's script and the trip at a glance's three parts, on while the first
    // picture is made: the route's text and the events' median windows cost the most.
    loaded.pending = std::make_unique<unfinished_loading>(
        std::move(scan), trip.eventThresholdMilliG, loaded.seriesDrawn ? chart : nullptr);
    std::this_thread::yield();
    dlg.PostProgress(WM_PROGRESS_DONE, 0, 0);
    return loaded;
}

loaded_record RunGSensorLoading(CClientSite& player, open_request& open, CVelaChart* chart,
                                QWidget* view, const trip_loading& trip) {
    CProgressDlg dlg(CProgressDlg::kModeLoadGSensor, view);
    dlg.m_view = view;
    loaded_record loaded;
    // DoModal joins the worker before it returns: the result is complete when it is read.
    dlg.DoModal([&](CProgressDlg& d) { loaded = LoadGSensorProc(d, player, open, chart, trip); });
    return loaded;
}

}  // namespace zeb
