/*
 * Drives the player from the transport buttons, the sliders and each shown picture, and passes the
 * resulting state back to the host. Forward play at the last group opens the next file of the list
 * and plays it. Backward play at the first group takes several steps: OnVideoShown starts a hold,
 * OnBackwardHoldEnded opens the previous file and asks for its last group, OnVideoShown holds that
 * picture too, and the second OnBackwardHoldEnded resumes backward play. The transport commands
 * leave m_backwardTurn alone, so a caller acting for the user ends the turn first.
 */
#include "app/playback_controller.h"

#include <chrono>

#include "app/play_list.h"
#include "app/speed_levels.h"
#include "controls/skin_layout.h"
#include "engine/backward_hold.h"
#include "engine/playback_mode.h"

namespace zeb {

playback_controller::playback_controller(IPlayer& player, playback_host& host)
    : m_player(player), m_host(host) {}

// Puts the thumb on the level nearest by SnapSpeed's rule and returns the code the player takes,
// so the slider and the player's speed agree.
int playback_controller::SnapSpeedSlider() {
    const speed_level level = SnapSpeed(m_host.SpeedPosition());
    m_host.SetSpeedPosition(level.position);
    return level.code;
}

// PLAY goes to the player first, then the speed and volume as the sliders hold them now, which
// brings in changes made while no call was possible.
void playback_controller::OnPlay() {
    m_player.play(kModeForward);
    const int code = SnapSpeedSlider();
    m_player.set_volume(m_host.VolumePosition());
    m_player.set_speed(code);
    m_host.EnableGroupA(true);
}

void playback_controller::OnBackPlay() {
    m_player.play(kModeBackward);
    m_player.set_speed(SnapSpeedSlider());
    m_host.EnableGroupA(true);
}

void playback_controller::OnPause() {
    m_player.pause();
    m_host.EnableGroupA(false);
}

void playback_controller::OnFirst() {
    m_player.pause();
    m_player.play(kModeFirstGroup);
    m_host.EnableGroupA(false);
}

void playback_controller::OnPlayStep() {
    m_player.play(kModeStepForward);
    m_host.EnableGroupA(false);
}

void playback_controller::OnBackStep() {
    m_player.play(kModeStepBackward);
    m_host.EnableGroupA(false);
}

// The mode alone does not decide: OnPause disables PAUSE, so the next toggle goes on to PLAY even
// if the player still reports forward or backward mode.
void playback_controller::TogglePlayPause() {
    const int mode = m_player.get_mode();
    if ((mode == kModeForward || mode == kModeBackward) && m_host.CommandEnabled(skin::IDC_PAUSE))
        OnPause();
    else if (m_host.CommandEnabled(skin::IDC_PLAY))
        OnPlay();
}

void playback_controller::PlayPauseKey() {
    // Read before EndBackwardTurn clears it. While the last group is awaited the mode is neither
    // forward nor backward, so TogglePlayPause alone would start PLAY instead of pausing.
    const bool turning = m_backwardTurn != backward_turn::none;
    EndBackwardTurn();
    if (turning && m_host.CommandEnabled(skin::IDC_PAUSE))
        OnPause();
    else
        TogglePlayPause();
}

void playback_controller::OnSliderMoving(int id, int position) {
    if (id == skin::IDC_SPEED_SLIDER) {
        // During the drag only the thumb snaps; the player gets the speed code on release.
        // Reaching the normal position in forward play issues PLAY again.
        const speed_level level = SnapSpeed(position);
        m_host.SetSpeedPosition(level.position);
        if (level.position == kNormalSpeedPosition && m_player.get_mode() == kModeForward)
            m_player.play(kModeForward);
    } else if (id == skin::IDC_VOLUME_SLIDER && m_use != player_use::loading) {
        // While an open runs on another thread the player takes no call but its getters; the
        // next PLAY sets the volume.
        m_player.set_volume(m_host.VolumePosition());
    }
}

void playback_controller::OnSliderReleased(int id, int position) {
    if (id == skin::IDC_POSITION_SLIDER) {
        EndBackwardTurn();
        OnPlay();
        // A position without a frame seeks to -1. With 300 offsets, 299 gives the last one, while
        // 300 and -1 both give -1.
        const bool inside = position >= 0 && static_cast<size_t>(position) < m_frameOffsets.size();
        const int64_t offset = inside ? m_frameOffsets[static_cast<size_t>(position)] : -1;
        m_player.seek(offset, static_cast<int>(m_frameOffsets.size()));
    } else if (id == skin::IDC_SPEED_SLIDER) {
        const int code = SnapSpeedSlider();
        // Without an open file only the thumb snaps; the next OnPlay or OnBackPlay passes the
        // speed on.
        if (m_player.is_open())
            m_player.set_speed(code);
    }
}

void playback_controller::SetPlayList(const QStringList& playList, const QString& current) {
    m_playList = playList;
    m_strCurrentFile = current;
}

// The current file moves on here, before the caller tries to open it; at the end of the list it
// stays where it is.
QString playback_controller::NextPlayListFile() {
    const QString next = NextInPlayList(m_playList, m_strCurrentFile);
    if (!next.isEmpty())
        m_strCurrentFile = next;
    return next;
}

QString playback_controller::PrevPlayListFile() {
    const QString previous = PreviousInPlayList(m_playList, m_strCurrentFile);
    if (!previous.isEmpty())
        m_strCurrentFile = previous;
    return previous;
}

void playback_controller::OnVideoShown() {
    if (m_use == player_use::loading)
        return;
    const int64_t first = m_player.get_first_index_offset();
    const int64_t current = m_player.get_current_index_offset();
    const int64_t last = m_player.get_last_index_offset();
    const int mode = m_player.get_mode();
    if (m_backwardTurn == backward_turn::awaiting_last_group) {
        // The picture on show decides, not the reader's position, which runs ahead of it.
        if (mode == kModeLastGroup && current == last && m_host.MainPicture().index_offset == last)
            HoldBackwardTurn(backward_turn::holding_last_group);
        return;
    }
    // A hold is running. Without this return, another picture of the first group would start the
    // hold afresh and put off the turn.
    if (m_backwardTurn != backward_turn::none)
        return;
    // In a file of a single group first and last are equal, so the mode tells which way the list
    // is followed.
    if (current == last && mode == kModeForward) {
        const QString next = NextPlayListFile();
        if (next.isEmpty())
            return;
        // A file of the list that cannot be played ends the list there, with the reason shown.
        if (!m_host.OpenRecord(next))
            return;
        m_host.PreviewRecord(next);
        if (m_host.OpenRecord(next))
            OnPlay();
    } else if (current == first && mode == kModeBackward &&
               !PreviousInPlayList(m_playList, m_strCurrentFile).isEmpty()) {
        // The list was only looked at: the current file moves when the hold has ended, so a turn
        // cancelled before then leaves it on the file still open.
        HoldBackwardTurn(backward_turn::holding_first_group);
    }
}

void playback_controller::HoldBackwardTurn(backward_turn next) {
    // Must come before the new state is set, since it resets the state to none.
    EndBackwardTurn();
    m_backwardTurn = next;
    const shown_picture picture = m_host.MainPicture();
    const int frameRate = picture.shown ? picture.frame_rate : 0;
    const auto hold = backward_hold(frameRate, SnapSpeed(m_host.SpeedPosition()).code);
    // Rounded up so that the picture is not cut short: a hold of 33.3 ms starts as 34 ms.
    m_host.StartHold(std::chrono::ceil<std::chrono::milliseconds>(hold));
}

void playback_controller::OnBackwardHoldEnded() {
    // Copied because EndBackwardTurn clears the member, and the rest depends on which hold ended.
    const backward_turn turn = m_backwardTurn;
    EndBackwardTurn();
    if (turn == backward_turn::holding_last_group) {
        OnBackPlay();
        return;
    }
    // Play that left backward mode during the hold is not taken to another file.
    if (turn != backward_turn::holding_first_group || m_player.get_mode() != kModeBackward)
        return;
    const QString previous = PrevPlayListFile();
    if (previous.isEmpty())
        return;
    if (!m_host.OpenRecord(previous))
        return;
    // Set only after the open succeeded; on the early returns above no turn stays pending.
    m_backwardTurn = backward_turn::awaiting_last_group;
    m_player.play(kModeLastGroup);
}

void playback_controller::EndBackwardTurn() {
    m_backwardTurn = backward_turn::none;
    m_host.StopHold();
}

}  // namespace zeb
