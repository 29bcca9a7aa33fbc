// The loading of the G-sensor series of a recording opened for playing: a whole-file scan through
// the player on a worker thread under the modal progress dialog, drawn into the chart and kept
// for the read-outs, with the file's GPS track for the map.

#include <algorithm>
#include <thread>

#include "app/gps_track.h"
#include "app/gsensor_series.h"
#include "app/main_view.h"
#include "export/progress_dlg.h"
#include "views/c_vela_chart.h"

namespace zeb {

int LoadGSensorProc(CProgressDlg& dlg) {
    auto* view = qobject_cast<C_vela_eye_player_exe_view*>(dlg.m_view);
    if (view)
        view->LoadGSensorWork(&dlg);
    std::this_thread::yield();
    dlg.PostProgress(WM_PROGRESS_DONE, 0, 0);
    return 0;
}

void C_vela_eye_player_exe_view::DrawTrace(const std::vector<double>& values, QRgb colour) {
    m_chart->DrawSeries(static_cast<int>(values.size()), values.data(), colour, 0, 620, -2000, 2000,
                        -1);
}

void C_vela_eye_player_exe_view::LoadGSensor() {
    CProgressDlg dlg(CProgressDlg::kModeLoadGSensor, this);
    dlg.m_view = this;
    // The timers and the video windows' reports wait while the worker fills what they read.
    m_loading = true;
    dlg.DoModal([](CProgressDlg& d) { LoadGSensorProc(d); });
    m_loading = false;
}

// Worker side. It runs while the user-interface thread is in the dialog's modal loop with the
// timers and reports held back (m_loading), so the members it writes are read by that thread
// only after the dialog has returned.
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
    gsensor_series series = ConvertGSensor(x, y, z);
    const size_t n = series.x.size();
    if (m_chart && n > 0) {
        m_chart->ClearChart();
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
        std::vector<double> level(n);
        for (int reference : kReferenceLevels) {
            std::fill(level.begin(), level.end(), reference);
            DrawTrace(level, kChartReferenceLine);
        }
        DrawTrace(series.x, kChartTraceX);
        DrawTrace(series.y, kChartTraceY);
        DrawTrace(series.z, kChartTraceZ);
        m_gX = std::move(series.x);
        m_gY = std::move(series.y);
        m_gZ = std::move(series.z);
    }
    // The route for the map, read while the dialog stands; empty without GPS.
    m_track = m_bHasGps ? ReadGpsTrack(m_openedPath, m_player.get_index_list(3))
                        : std::vector<std::pair<double, double>>();
}

}  // namespace zeb
