// The loading of the G-sensor series of a recording opened for playing: a whole-file scan through
// the player, drawn into the chart and kept for the read-outs.

#include <thread>

#include "app/c_vela_eye_player_exe_view.h"
#include "app/gsensor_series.h"

namespace zeb {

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
    // TODO(chart): the series are drawn into the chart (ClearChart, seven reference lines, X, Y
    // and Z with DrawSeries, 0 to 620, -2000 to 2000) and kept only when the chart exists.
    const bool chartExists = false;
    if (chartExists && !series.x.empty()) {
        m_gX = std::move(series.x);
        m_gY = std::move(series.y);
        m_gZ = std::move(series.z);
    }
    std::this_thread::yield();
}

}  // namespace zeb
