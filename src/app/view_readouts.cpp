// The read-outs of the main view: the 33 ms timer (elapsed time, position slider, G values), the
// one-second timer (latitude, longitude, map, GPS indicator), the reports the video windows post
// after every picture, and the end-of-file check that moves through the play list.

#include <algorithm>
#include <chrono>

#include "app/main_view.h"
#include "app/play_list.h"
#include "app/readout_text.h"
#include "app/speed_levels.h"
#include "app/view_ids.h"
#include "controls/bitmap_slider.h"
#include "controls/label.h"
#include "display/video_wnd.h"
#include "engine/backward_hold.h"
#include "engine/playback_mode.h"
#include "platform/post_message.h"
#include "views/map_view.h"

namespace zeb {

namespace {

constexpr double kNoFix = -9.0;

}  // namespace

// A label repaints itself when its text changes, and only then: the timers rewrite the same
// texts many times a second, and a repaint of anything costs a composition of the window.
void C_vela_eye_player_exe_view::SetLabelText(int id, const QString& text) {
    if (CLabel* l = label(id))
        l->SetText(text);
}

void C_vela_eye_player_exe_view::SetIndicatorColour(const QColor& colour) {
    CLabel* indicator = label(view_id::kGpsIndicator);
    if (indicator->GetTextColor() != colour)
        indicator->SetTextColor(colour);
}

int C_vela_eye_player_exe_view::FrameIndexOf(int64_t frameOffset) const {
    // The offsets are in file order, so ascending: the first equal entry is found by bisection.
    const auto it = std::lower_bound(m_frameOffsets.begin(), m_frameOffsets.end(), frameOffset);
    if (it == m_frameOffsets.end() || *it != frameOffset)
        return -1;
    return static_cast<int>(it - m_frameOffsets.begin());
}

void C_vela_eye_player_exe_view::OnReadoutTimer() {
    // A preview has no read-outs: its file's position, time and G values are not known here.
    if (m_loading || m_use != player_use::playing || !m_player.is_open())
        return;
    m_stStart = unpack_stamp(m_player.get_start_stamp());
    m_stEnd = unpack_stamp(m_player.get_end_stamp());
    m_stCurrent = m_mainVideo->GetPictureTime();
    const int index = FrameIndexOf(m_player.get_current_frame_offset());
    // The thumb the user holds stays where it is put; the timer reports again once it is let
    // go.
    if (m_position->IsDragging() || m_position->PressTimerId() != 0) {
        m_reportedIndex = kNoReportedIndex;
    } else if (index != m_reportedIndex) {
        // Reported when it moved: an unchanged position would only repaint the slider, the
        // chart and the elapsed time as they are.
        m_reportedIndex = index;
        m_position->SetPos(index);
    }
    ShowElapsed();
    ShowGValues(index);
}

void C_vela_eye_player_exe_view::ShowElapsed() {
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
        SetLabelText(view_id::kElapsed, *text);
}

void C_vela_eye_player_exe_view::ShowGValues(int index) {
    if (m_gX.empty() || m_gY.empty() || m_gZ.empty() || index < 0 ||
        static_cast<size_t>(index) >= m_gX.size())
        return;
    const size_t i = static_cast<size_t>(index);
    // The three series have one length (one value per video frame record).
    SetLabelText(view_id::kGX, GValueText(m_gX[i]));
    SetLabelText(view_id::kGY, GValueText(m_gY[i]));
    SetLabelText(view_id::kGZ, GValueText(m_gZ[i]));
    m_mainVideo->SetGValues(m_gX[i], m_gY[i], m_gZ[i]);
}

void C_vela_eye_player_exe_view::OnPositionTimer() {
    if (m_loading || m_use != player_use::playing)
        return;
    const bool noFix = m_dLatitude == kNoFix && m_dLongitude == kNoFix;
    if (noFix) {
        // No fix: the captions alone, the map keeps what it showed, the indicator goes white.
        SetLabelText(view_id::kLatitude, LatitudeText(std::nullopt));
        SetLabelText(view_id::kLongitude, LongitudeText(std::nullopt));
        SetIndicatorColour(QColor(255, 255, 255));
        return;
    }
    if (m_dLatitude == 0 || m_dLongitude == 0)
        return;
    SetLabelText(view_id::kLatitude, LatitudeText(m_dLatitude));
    SetLabelText(view_id::kLongitude, LongitudeText(m_dLongitude));
    if (m_shownLatitude != m_dLatitude || m_shownLongitude != m_dLongitude) {
        m_map->ShowPosition(m_dLatitude, m_dLongitude);
        if (!m_bMapShown && m_player.get_mode() != kModeIdle) {
            ShowMap(true);
            m_bMapShown = true;
        }
        m_shownLatitude = m_dLatitude;
        m_shownLongitude = m_dLongitude;
    }
    SetIndicatorColour(QColor(255, 0, 0));
}

void C_vela_eye_player_exe_view::DropReportsUntilMark() {
    ++m_pendingMarks;
    PostMessage(this, view_id::kReportsMark, 0, 0);
}

// The read-outs are those of the file opened for playing; a preview's pictures report nothing
// to them.
void C_vela_eye_player_exe_view::OnVideoSpeed(intptr_t knots) {
    if (m_use != player_use::playing)
        return;
    const long whole = knots < 0 ? 0 : static_cast<long>(knots);
    SetLabelText(view_id::kSpeedKmh, KmhText(whole));
    SetLabelText(view_id::kSpeedMph, MphText(whole));
}

void C_vela_eye_player_exe_view::OnVideoExtra(intptr_t extra) {
    if (m_use != player_use::playing)
        return;
    SetLabelText(view_id::kExtra, QString::number(extra < 0 ? 0 : extra));
}

void C_vela_eye_player_exe_view::OnVideoPosition(intptr_t latitude, intptr_t longitude) {
    if (m_use != player_use::playing)
        return;
    // The window posts the degrees times 10000 as signed 32-bit values.
    m_dLatitude = static_cast<int32_t>(latitude) / 10000.0;
    m_dLongitude = static_cast<int32_t>(longitude) / 10000.0;
}

void C_vela_eye_player_exe_view::OnVideoClick() {
    m_mainVideo->setFocus(Qt::MouseFocusReason);
}

void C_vela_eye_player_exe_view::OnVideoShown() {
    if (m_loading)
        return;
    const int64_t first = m_player.get_first_index_offset();
    const int64_t current = m_player.get_current_index_offset();
    const int64_t last = m_player.get_last_index_offset();
    const int mode = m_player.get_mode();
    if (m_backwardTurn == backward_turn::awaiting_last_group) {
        // The picture on show decides, not the reader's position, which runs ahead of it.
        if (mode == kModeLastGroup && current == last &&
            m_mainVideo->Picture().index_offset == last)
            HoldBackwardTurn(backward_turn::holding_last_group);
        return;
    }
    if (m_backwardTurn != backward_turn::none)
        return;
    if (current == last && mode == kModeForward) {
        const QString next = NextPlayListFile();
        if (next.isEmpty())
            return;
        // A file of the list that cannot be played ends the list there, with the reason shown.
        if (!OpenRecord(next))
            return;
        PreviewRecord(next);
        if (OpenRecord(next))
            OnPlay();
    } else if (current == first && mode == kModeBackward &&
               !PreviousInPlayList(m_playList, m_strCurrentFile).isEmpty()) {
        HoldBackwardTurn(backward_turn::holding_first_group);
    }
}

void C_vela_eye_player_exe_view::HoldBackwardTurn(backward_turn next) {
    EndBackwardTurn();
    m_backwardTurn = next;
    const int frameRate = m_mainVideo->HasPicture() ? m_mainVideo->Picture().frame_rate : 0;
    const auto hold = backward_hold(frameRate, SnapSpeed(m_speed->GetPos()).code);
    const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(hold).count());
    m_backwardHoldTimer = startTimer(ms, Qt::PreciseTimer);
    if (m_backwardHoldTimer == 0)
        OnBackwardHoldEnded();
}

void C_vela_eye_player_exe_view::OnBackwardHoldEnded() {
    const backward_turn turn = m_backwardTurn;
    EndBackwardTurn();
    if (turn == backward_turn::holding_last_group) {
        OnBackPlay();
        return;
    }
    if (turn != backward_turn::holding_first_group || m_player.get_mode() != kModeBackward)
        return;
    const QString previous = PrevPlayListFile();
    if (previous.isEmpty())
        return;
    if (!OpenRecord(previous))
        return;
    m_backwardTurn = backward_turn::awaiting_last_group;
    m_player.play(kModeLastGroup);
}

void C_vela_eye_player_exe_view::EndBackwardTurn() {
    m_backwardTurn = backward_turn::none;
    if (m_backwardHoldTimer != 0)
        killTimer(m_backwardHoldTimer);
    m_backwardHoldTimer = 0;
}

QString C_vela_eye_player_exe_view::NextPlayListFile() {
    const QString next = NextInPlayList(m_playList, m_strCurrentFile);
    if (!next.isEmpty())
        m_strCurrentFile = next;
    return next;
}

QString C_vela_eye_player_exe_view::PrevPlayListFile() {
    const QString previous = PreviousInPlayList(m_playList, m_strCurrentFile);
    if (!previous.isEmpty())
        m_strCurrentFile = previous;
    return previous;
}

}  // namespace zeb
