#include "app/readout_panel.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/playback_controller.h"
#include "app/readout_text.h"
#include "app/view_controls.h"
#include "app/view_ids.h"
#include "controls/bitmap_slider.h"
#include "controls/label.h"
#include "controls/skin_layout.h"
#include "display/overlay_text.h"
#include "display/video_wnd.h"
#include "platform/post_message.h"
#include "player/client_site.h"
#include "views/c_vela_chart.h"
#include "views/map_view.h"

namespace zeb {

namespace {

constexpr double kNoFix = -9.0;
constexpr int kChartWidth = skin::kChart.width;
constexpr int kElapsedTop = 699;
constexpr int kElapsedWidth = 50;
constexpr int kElapsedHeight = 10;
constexpr int kElapsedRightmost = 618;  // the label's left edge at the slider's right end

}  // namespace

readout_panel::readout_panel(view_controls& controls, CClientSite& player,
                             const playback_controller& playback, std::function<void(bool)> showMap,
                             QWidget* view)
    : m_controls(controls),
      m_player(player),
      m_playback(playback),
      m_showMap(std::move(showMap)),
      m_view(view) {
    m_readoutTimer.setTimerType(Qt::PreciseTimer);
    m_readoutTimer.setInterval(view_id::kReadoutPeriodMs);
    m_positionTimer.setInterval(view_id::kPositionPeriodMs);
    connect(&m_readoutTimer, &QTimer::timeout, this, &readout_panel::OnReadoutTimer);
    connect(&m_positionTimer, &QTimer::timeout, this, &readout_panel::OnPositionTimer);
}

void readout_panel::StartTimers() {
    m_readoutTimer.start();
    m_positionTimer.start();
}

void readout_panel::StopTimers() {
    m_readoutTimer.stop();
    m_positionTimer.stop();
}

void readout_panel::SetIndicatorColour(const QColor& colour) {
    CLabel* indicator = m_controls.label(view_id::kGpsIndicator);
    if (indicator->GetTextColor() != colour)
        indicator->SetTextColor(colour);
}

int readout_panel::FrameIndexOf(int64_t frameOffset) const {
    // The offsets are in file order, so ascending: the first equal entry is found by bisection.
    const std::vector<int64_t>& offsets = m_playback.frameOffsets();
    const auto it = std::lower_bound(offsets.begin(), offsets.end(), frameOffset);
    if (it == offsets.end() || *it != frameOffset)
        return -1;
    return static_cast<int>(it - offsets.begin());
}

void readout_panel::OnReadoutTimer() {
    // A preview has no read-outs: its file's position, time and G values are not known here.
    if (m_playback.use() != player_use::playing || !m_player.is_open())
        return;
    m_stStart = unpack_stamp(m_player.get_start_stamp());
    m_stEnd = unpack_stamp(m_player.get_end_stamp());
    m_stCurrent = m_controls.mainVideo->GetPictureTime();
    const int index = FrameIndexOf(m_player.get_current_frame_offset());
    // The thumb the user holds stays where it is put; the timer reports again once it is let
    // go.
    if (m_controls.position->IsDragging() || m_controls.position->PressTimerId() != 0) {
        m_reportedIndex = kNoReportedIndex;
    } else if (index != m_reportedIndex) {
        // Reported when it moved: an unchanged position would only repaint the slider, the
        // chart and the elapsed time as they are.
        m_reportedIndex = index;
        m_controls.position->SetPos(index);
    }
    ShowElapsed();
    ShowGValues(index);
}

void readout_panel::ShowElapsed() {
    const packed_stamp start = m_player.get_start_stamp();
    const packed_stamp end = m_player.get_end_stamp();
    if (start == 0 || static_cast<int64_t>(start) >= static_cast<int64_t>(end) ||
        m_stCurrent.year == 0)
        return;
    // The picture's time changes once a second; the local-time conversion is not free.
    if (m_elapsedFrom == std::pair(m_stStart, m_stCurrent))
        return;
    m_elapsedFrom = {m_stStart, m_stCurrent};
    if (const std::optional<QString> text = ElapsedText(m_stStart, m_stCurrent))
        m_controls.SetLabelText(view_id::kElapsed, *text);
}

void readout_panel::ShowGValues(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_series.size())
        return;
    // The three series have one length (one value per video frame record).
    const size_t i = static_cast<size_t>(index);
    const double x = m_series.MilliGX(i), y = m_series.MilliGY(i), z = m_series.MilliGZ(i);
    m_controls.SetLabelText(view_id::kGX, GValueText(x));
    m_controls.SetLabelText(view_id::kGY, GValueText(y));
    m_controls.SetLabelText(view_id::kGZ, GValueText(z));
    m_controls.mainVideo->SetGValues(x, y, z);
}

void readout_panel::OnPositionTimer() {
    if (m_playback.use() != player_use::playing)
        return;
    const bool noFix = m_dLatitude == kNoFix && m_dLongitude == kNoFix;
    if (noFix) {
        // No fix: the captions alone, the map keeps what it showed, the indicator goes white.
        m_controls.SetLabelText(view_id::kLatitude, LatitudeText(std::nullopt));
        m_controls.SetLabelText(view_id::kLongitude, LongitudeText(std::nullopt));
        SetIndicatorColour(QColor(255, 255, 255));
        return;
    }
    if (m_dLatitude == 0 || m_dLongitude == 0)
        return;
    m_controls.SetLabelText(view_id::kLatitude, LatitudeText(m_dLatitude));
    m_controls.SetLabelText(view_id::kLongitude, LongitudeText(m_dLongitude));
    if (m_shownLatitude != m_dLatitude || m_shownLongitude != m_dLongitude) {
        m_controls.map->ShowPosition(m_dLatitude, m_dLongitude);
        if (!m_bMapShown && m_player.get_mode() != kModeIdle) {
            m_showMap(true);
            m_bMapShown = true;
        }
        m_shownLatitude = m_dLatitude;
        m_shownLongitude = m_dLongitude;
    }
    SetIndicatorColour(QColor(255, 0, 0));
}

// The read-outs are those of the file opened for playing; a preview's pictures report nothing
// to them.
void readout_panel::OnVideoSpeed(intptr_t knots) {
    if (m_playback.use() != player_use::playing)
        return;
    const long whole = knots < 0 ? 0 : static_cast<long>(knots);
    m_controls.SetLabelText(view_id::kSpeedKmh, KmhText(whole));
    m_controls.SetLabelText(view_id::kSpeedMph, MphText(whole));
}

void readout_panel::OnVideoExtra(intptr_t extra) {
    if (m_playback.use() != player_use::playing)
        return;
    m_controls.SetLabelText(view_id::kExtra, QString::number(extra < 0 ? 0 : extra));
}

void readout_panel::OnVideoPosition(intptr_t latitude, intptr_t longitude) {
    if (m_playback.use() != player_use::playing)
        return;
    // The window posts the degrees times 10000 as signed 32-bit values.
    m_dLatitude = static_cast<int32_t>(latitude) / 10000.0;
    m_dLongitude = static_cast<int32_t>(longitude) / 10000.0;
}

void readout_panel::OnPositionScroll(intptr_t wparam) {
    const int position = ScrollHighWord(wparam);
    const int span = m_controls.position->GetRangeMax() - m_controls.position->GetRangeMin();
    const double x = span != 0 ? (static_cast<double>(kChartWidth) / span) * position : 0.0;
    m_controls.chart->m_cursorPos = x;
    m_controls.chart->m_cursorColour = kChartCursor;
    m_controls.chart->RedrawWindow();
    if (m_playback.use() == player_use::playing)
        m_controls.EnableButton(skin::IDC_PAUSE, true);
    // The elapsed time rides along under the thumb, kept inside the slider at its right end; a
    // position past the range (no frame on show) moves nothing.
    if (position > m_controls.position->GetRangeMax())
        return;
    const int left = static_cast<int>(std::trunc(x)) + 24;
    m_controls.label(view_id::kElapsed)
        ->setGeometry(std::min(left, kElapsedRightmost), kElapsedTop, kElapsedWidth,
                      kElapsedHeight);
}

void readout_panel::BeginOpen() {
    m_reportedIndex = kNoReportedIndex;
    m_dLatitude = m_dLongitude = 0;
    ClearReadouts();
}

void readout_panel::ClearReadouts() {
    m_controls.SetLabelText(view_id::kElapsed, QString());
    for (int id : {view_id::kGX, view_id::kGY, view_id::kGZ, view_id::kLatitude,
                   view_id::kLongitude, view_id::kGpsIndicator})
        m_controls.SetLabelText(id, QString());
    m_controls.SetLabelText(view_id::kSpeedKmh, u"0.0"_qs);
    m_controls.SetLabelText(view_id::kSpeedMph, u"0.0"_qs);
    m_controls.SetLabelText(view_id::kExtra, u"0"_qs);
    m_elapsedFrom = {};
}

void readout_panel::ClearPositionLabels() {
    m_controls.SetLabelText(view_id::kLatitude, QString());
    m_controls.SetLabelText(view_id::kLongitude, QString());
}

void readout_panel::ApplyLoaded(loaded_record loaded) {
    m_bHasGps = loaded.hasGps ? 1 : 0;
    if (loaded.series) {
        m_series = std::move(*loaded.series);
    }
    m_track = std::move(loaded.track);
    m_trackCall = std::move(loaded.trackCall);
}

void readout_panel::ShowGpsForOpenedFile() {
    CLabel* indicator = m_controls.label(view_id::kGpsIndicator);
    if (m_bHasGps) {
        m_controls.PlacePreview(false);
        indicator->SetTextColor(QColor(255, 0, 0));
        indicator->repaint();
        indicator->SetText(u"\u25CFGPS >>"_qs);
        indicator->repaint();
        // The map comes up at once with the file's first fix, instead of waiting for the
        // position to change; without any fix the pane waits for one.
        if (const std::optional<std::pair<double, double>> fix = FirstFix()) {
            std::tie(m_dLatitude, m_dLongitude) = *fix;
            m_shownLatitude = m_dLatitude;
            m_shownLongitude = m_dLongitude;
            m_controls.map->ShowPosition(m_dLatitude, m_dLongitude);
            m_showMap(true);
            m_bMapShown = true;
            m_controls.SetLabelText(view_id::kLatitude, LatitudeText(m_dLatitude));
            m_controls.SetLabelText(view_id::kLongitude, LongitudeText(m_dLongitude));
        } else {
            m_bMapShown = false;
        }
    } else {
        m_controls.PlacePreview(true);
        m_showMap(false);
        indicator->SetText(QString());
        m_view->update();
    }
    // The whole route of the file, drawn once the page can take it.
    m_controls.map->ShowTrackCallText(m_trackCall);
}

// The first position of the track as the video window reports it (in steps of 1/10000
// degree), so that the first picture's report does not move the map again. Neither a no-fix
// value nor a zero coordinate is a position.
std::optional<std::pair<double, double>> readout_panel::FirstFix() const {
    for (const auto& [latitude, longitude] : m_track) {
        const double lat = static_cast<int32_t>(CoordinateMessageValue(latitude)) / 10000.0;
        const double lon = static_cast<int32_t>(CoordinateMessageValue(longitude)) / 10000.0;
        if (lat != 0 && lon != 0 && lat != kNoFix && lon != kNoFix)
            return std::pair(lat, lon);
    }
    return std::nullopt;
}

void readout_panel::ForgetPlayedFile() {
    m_series = gsensor_series{};
    m_track.clear();
    m_trackCall.clear();
    m_controls.map->ShowTrackCallText(m_trackCall);
    m_bHasGps = 0;
    m_bMapShown = false;
}

}  // namespace zeb
