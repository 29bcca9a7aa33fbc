// The loading of the G-sensor series of a recording opened for playing: a whole-file scan through
// the player on a worker thread under the modal progress dialog, drawn into the chart and kept
// for the read-outs, with the file's GPS track for the map.

#include <algorithm>
#include <climits>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "app/gsensor_series.h"
#include "app/main_view.h"
#include "export/progress_dlg.h"
#include "views/c_vela_chart.h"
#include "views/map_script.h"

namespace zeb {

int LoadGSensorProc(CProgressDlg& dlg) {
    auto* view = qobject_cast<C_vela_eye_player_exe_view*>(dlg.m_view);
    if (view)
        view->LoadGSensorWork(&dlg);
    std::this_thread::yield();
    dlg.PostProgress(WM_PROGRESS_DONE, 0, 0);
    return 0;
}

void C_vela_eye_player_exe_view::LoadGSensor() {
    CProgressDlg dlg(CProgressDlg::kModeLoadGSensor, this);
    dlg.m_view = this;
    // The timers and the video windows' reports wait while the worker fills what they read.
    m_loading = true;
    dlg.DoModal([](CProgressDlg& d) { LoadGSensorProc(d); });
    m_loading = false;
}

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

// Worker side. It runs while the user-interface thread is in the dialog's modal loop with the
// timers and reports held back (m_loading), so the members it writes are read by that thread
// only after the dialog has returned. The three axes and the route are each a pass over the
// whole recording: they are prepared on threads of their own, joined here, and drawn in order.
void C_vela_eye_player_exe_view::LoadGSensorWork(CProgressDlg* dlg) {
    if (dlg)
        dlg->PostProgress(WM_PROGRESS_LOAD, 0, 100);
    std::this_thread::yield();
    std::vector<uint8_t> x;
    std::vector<uint8_t> y;
    std::vector<uint8_t> z;
    int hasGps = 0;
    m_player.get_g_sensor(x, y, z, &hasGps);
    m_bHasGps = hasGps;
    // The route for the map and its script, empty without GPS.
    auto route = Beside([this, gps = m_bHasGps != 0] {
        std::vector<std::pair<double, double>> track;
        if (gps)
            track = m_player.get_gps_track();
        QString call = ShowTrackCall(track);
        return std::make_pair(std::move(track), std::move(call));
    });
    const size_t n = std::min({x.size(), y.size(), z.size()});
    if (m_chart && n > 0) {
        m_chart->ClearChart();
        const auto count = static_cast<int>(std::min<size_t>(n, INT_MAX));
        CVelaChart* chart = m_chart;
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
        // One report per percent, at the first sample of each (ceil(p * n / 100)): the bar
        // shows no more, and a message per sample would keep the dialog repainting far longer
        // than the conversion takes.
        size_t reported = n;
        for (size_t percent = 0; percent < 100 && dlg; ++percent) {
            const size_t i = (percent * n + 99) / 100;
            if (i < n && i != reported) {
                dlg->PostProgress(WM_PROGRESS_LOAD, i, n);
                reported = i;
            }
        }
        for (int reference : kReferenceLevels) {
            m_chart->DrawStrokes(
                m_chart->LevelStrokesFor(count, reference, 0, kChartRight, kChartLow, kChartHigh),
                kChartReferenceLine);
        }
        chart_trace tx = traceX.get();
        chart_trace ty = traceY.get();
        chart_trace tz = traceZ.get();
        m_chart->DrawStrokes(tx.strokes, kChartTraceX);
        m_chart->DrawStrokes(ty.strokes, kChartTraceY);
        m_chart->DrawStrokes(tz.strokes, kChartTraceZ);
        m_gX = std::move(tx.values);
        m_gY = std::move(ty.values);
        m_gZ = std::move(tz.values);
    }
    auto [track, call] = route.get();
    m_track = std::move(track);
    m_trackCall = std::move(call);
}

}  // namespace zeb
