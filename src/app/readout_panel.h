#pragma once
// The read-out panel of the main view: the work of its two timers (every 33 ms the elapsed time,
// the position slider and the G values; every second latitude, longitude, the map and the GPS
// indicator), the video windows' reports (speed, extra value, position), the chart cursor and
// the elapsed-time label that ride along under the position thumb, and what the read-outs show
// of the file opened for playing: its G series, its route and whether it has GPS data.
//
// Thread: user-interface thread only. Ownership: it owns its two timers and the open file's G
// series and route; the labels, the sliders, the chart, the video windows and the map belong to
// the view (view_controls), the player and the playback controller as well, and all of them
// outlive it.

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/record_loading.h"
#include "recfile/record_format.h"

class QColor;
class QWidget;

namespace zeb {

class CClientSite;
class playback_controller;
struct view_controls;

class readout_panel : public QObject {
    Q_OBJECT

  public:
    // `showMap` shows or hides the view's map window; `view` is repainted whole when a file
    // without GPS data is opened.
    readout_panel(view_controls& controls, CClientSite& player, const playback_controller& playback,
                  std::function<void(bool)> showMap, QWidget* view);

    // Timer 1024 every 33 ms (precise) and timer 1027 every second.
    void StartTimers();
    void StopTimers();
    const QTimer& readoutTimer() const { return m_readoutTimer; }
    const QTimer& positionTimer() const { return m_positionTimer; }
    // Their work; a preview or a loading has no read-outs.
    void OnReadoutTimer();
    void OnPositionTimer();

    // The video windows' reports; only a file opened for playing has read-outs.
    void OnVideoSpeed(intptr_t knots);
    void OnVideoExtra(intptr_t extra);
    void OnVideoPosition(intptr_t latitude, intptr_t longitude);
    // WM_HSCROLL of the position slider: the chart cursor, PAUSE, the elapsed-time label.
    void OnPositionScroll(intptr_t wparam);

    // An open starts with no reported position or slider index, and the read-outs cleared.
    void BeginOpen();
    // The read-outs as they are with nothing open.
    void ClearReadouts();
    // The latitude and longitude labels emptied (a row selected).
    void ClearPositionLabels();
    void ClearHasGps() { m_bHasGps = 0; }
    // Takes what the loading found; the series stay as they were when it drew none.
    void ApplyLoaded(loaded_record loaded);
    // The GPS indicator, the map or the preview window, and the route, for the file just loaded.
    void ShowGpsForOpenedFile();
    // Forgets the series, the route and the GPS state of the file played before.
    void ForgetPlayedFile();

    const gsensor_series& series() const { return m_series; }
    bool hasGps() const { return m_bHasGps != 0; }
    bool mapShown() const { return m_bMapShown; }
    double latitude() const { return m_dLatitude; }
    double longitude() const { return m_dLongitude; }
    // The position last given to the map.
    std::pair<double, double> shownPosition() const { return {m_shownLatitude, m_shownLongitude}; }
    // The GPS track of the file opened for playing, as given to the map.
    const std::vector<std::pair<double, double>>& track() const { return m_track; }
    // The date-time of the picture on show in the main window, as the last tick read it.
    const calendar_time& currentTime() const { return m_stCurrent; }

  private:
    int FrameIndexOf(int64_t frameOffset) const;
    void ShowElapsed();
    void ShowGValues(int index);
    std::optional<std::pair<double, double>> FirstFix() const;
    void SetIndicatorColour(const QColor& colour);

    view_controls& m_controls;
    CClientSite& m_player;
    const playback_controller& m_playback;
    std::function<void(bool)> m_showMap;
    QWidget* m_view;
    QTimer m_readoutTimer;
    QTimer m_positionTimer;

    calendar_time m_stStart{};
    calendar_time m_stCurrent{};
    calendar_time m_stEnd{};
    std::pair<calendar_time, calendar_time> m_elapsedFrom{};  // start and current last shown
    double m_dLatitude = 0;
    double m_dLongitude = 0;
    double m_shownLatitude = 0;
    double m_shownLongitude = 0;
    int m_bHasGps = 0;
    bool m_bMapShown = false;
    gsensor_series m_series;
    std::vector<std::pair<double, double>> m_track;
    QString m_trackCall;  // the map's showTrack call for m_track
    // The slider position the readout timer last reported; a value no index has after an open.
    int m_reportedIndex = kNoReportedIndex;
    static constexpr int kNoReportedIndex = -2;
};

}  // namespace zeb
