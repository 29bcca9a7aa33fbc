#include "display/playback_hold.h"

namespace zeb {

void player_playback_control::resume(int mode, int speed) {
    // As the PLAY and BACK PLAY commands do: the mode first, then the speed code (which also
    // switches the sound on for forward play at normal speed).
    m_player.play(mode);
    m_player.set_speed(speed);
}

bool ResumesAfterHold(playback_mode mode) {
    return mode == kModeForward || mode == kModeBackward;
}

// The player's pause stops the reader and joins the transform's decode and display threads
// before it returns, so no picture can arrive after it: no wait is needed before the picture on
// show is copied.
playback_hold::playback_hold(i_playback_control& control)
    : m_control(control), m_mode(playback_mode(control.mode())), m_speed(control.speed()) {
    if (active())
        m_control.pause();
}

playback_hold::~playback_hold() {
    if (ResumesAfterHold(m_mode))
        m_control.resume(int(m_mode), m_speed);
}

}  // namespace zeb
