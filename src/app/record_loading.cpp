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

// One axis ready for the chart: its values and the strokes that draw them.
struct chart_trace {
    std::vector<double> values;
    std::vector<chart_stroke> strokes;
};

constexpr double kChartRight = 620;
constexpr double kChartLow = -2000;
constexpr double kChartHigh = 2000;

}  // namespace

// The open and the scan read the file, each byte once; everything else is made from the scan's
// lists, on threads of their own joined here: the three axes (drawn in order), the route, and
// the trip at a glance (its track taken from the scan).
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
    scan_result scan = player.scan_recording(control);
    if (scan.status != scan_status::complete || scan.frame_offsets.empty())
        return loaded;
    const std::vector<uint8_t>& x = scan.g_x;
    const std::vector<uint8_t>& y = scan.g_y;
    const std::vector<uint8_t>& z = scan.g_z;
    loaded.hasGps = scan.has_gps;
    // The map's script for the route, empty without GPS.
    auto route = Beside([&scan, gps = loaded.hasGps] {
        std::vector<std::pair<double, double>> track;
        if (gps)
            track = std::move(scan.route);
        QString call = ShowTrackCall(track);
        return std::make_pair(std::move(track), std::move(call));
    });
    // The events' median windows may cost as much as the chart's three axes: beside them. It
    // reads the scan's lists but the route, which are moved out of it once it is done.
    auto glance = Beside(
        [&scan, threshold = trip.eventThresholdMilliG] { return GlanceOfScan(scan, threshold); });
    const size_t n = std::min({x.size(), y.size(), z.size()});
    if (chart && n > 0) {
        chart->ClearChart();
        const auto count = static_cast<int>(std::min<size_t>(n, INT_MAX));
        auto trace = [chart, n, count](const std::vector<uint8_t>* raw) {
            chart_trace t;
            t.values = ConvertGSensorAxis(*raw, n);
            t.strokes = chart->SeriesStrokesFor(count, t.values.data(), 0, kChartRight, kChartLow,
                                                kChartHigh);
            return t;
        };
        auto traceX = Beside([&trace, &x] { return trace(&x); });
        auto traceY = Beside([&trace, &y] { return trace(&y); });
        auto traceZ = Beside([&trace, &z] { return trace(&z); });
        for (int reference : kReferenceLevels) {
            chart->DrawStrokes(
                chart->LevelStrokesFor(count, reference, 0, kChartRight, kChartLow, kChartHigh),
                kChartReferenceLine);
        }
        chart_trace tx = traceX.get();
        chart_trace ty = traceY.get();
        chart_trace tz = traceZ.get();
        chart->DrawStrokes(tx.strokes, kChartTraceX);
        chart->DrawStrokes(ty.strokes, kChartTraceY);
        chart->DrawStrokes(tz.strokes, kChartTraceZ);
        loaded.series =
            gsensor_series{std::move(tx.values), std::move(ty.values), std::move(tz.values)};
    }
    loaded.glance = glance.get();
    loaded.frameOffsets = std::move(scan.frame_offsets);
    loaded.indexOffsets = std::move(scan.index_offsets);
    auto [track, call] = route.get();
    loaded.track = std::move(track);
    loaded.trackCall = std::move(call);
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
