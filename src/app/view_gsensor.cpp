// The loading of the G-sensor series of a recording opened for playing: a whole-file scan through
// the player, drawn into the chart and kept for the read-outs.

#include <thread>

#include "app/c_vela_eye_player_exe_view.h"
#include "app/gps_track.h"
#include "app/gsensor_series.h"
#include "views/c_vela_chart.h"

namespace zeb {

void C_vela_eye_player_exe_view::DrawTrace(const std::vector<double>& values, QRgb colour) {
    m_chart->DrawSeries(static_cast<int>(values.size()), values.data(), colour, 0, 620, -2000, 2000,
                        -1);
}

void C_vela_eye_player_exe_view::LoadGSensor() {
    // TODO(progress dialog): run LoadGSensorProc on a worker thread under a modal CProgressDlg in
    // mode 1, started once the dialog exists. Until the dialog exists the same work runs here on
    // the user-interface thread, without a dialog and without progress messages.
    LoadGSensorWork();
}

// Runs on the loading worker while the user-interface thread waits in the modal dialog, so the
// view's members it writes are read by that thread only after the dialog has returned.
void C_vela_eye_player_exe_view::LoadGSensorWork() {
    std::this_thread::yield();
    std::vector<uint8_t> x;
    std::vector<uint8_t> y;
    std::vector<uint8_t> z;
    int hasGps = 0;
    m_player.get_g_sensor(x, y, z, &hasGps);
    m_bHasGps = hasGps;
    gsensor_series series = ConvertGSensor(x, y, z);
    const int n = static_cast<int>(series.x.size());
    if (m_chart && n > 0) {
        m_chart->ClearChart();
        std::vector<double> level(series.x.size());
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
    m_track = m_bHasGps ? ReadGpsTrack(m_openedPath) : std::vector<std::pair<double, double>>();
    std::this_thread::yield();
}

}  // namespace zeb
