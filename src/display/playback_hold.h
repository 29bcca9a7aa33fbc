#pragma once
// Playback held still while CAPTURE or PRINT works on the picture on show.
//
// i_playback_control is the part of the player these commands need; player_playback_control
// answers it from an IPlayer. playback_hold pauses on construction and, on destruction, resumes
// forward or backward play at the speed it had. Every other mode (stopped, first or last group,
// a step) stays paused on the picture on show: replaying it would move to another picture.
//
// User-interface thread only, like the player's operations.

#include "engine/playback_mode.h"
#include "player/i_player.h"

namespace zeb {

// Player modes as get_mode answers them.

class i_playback_control {
  public:
    virtual ~i_playback_control() = default;
    virtual int mode() = 0;
    virtual int speed() = 0;  // the speed code of set_speed
    // Returns once no more pictures will be shown (the engine's threads have stopped).
    virtual void pause() = 0;
    // Starts `mode` (forward or backward play) and sets the speed code.
    virtual void resume(int mode, int speed) = 0;
};

class player_playback_control : public i_playback_control {
  public:
    explicit player_playback_control(IPlayer& player) : m_player(player) {}
    int mode() override { return m_player.get_mode(); }
    int speed() override { return m_player.get_speed(); }
    void pause() override { m_player.pause(); }
    void resume(int mode, int speed) override;

  private:
    IPlayer& m_player;
};

class playback_hold {
  public:
    // Reads the mode and speed; pauses unless the mode is none.
    explicit playback_hold(i_playback_control& control);
    ~playback_hold();
    playback_hold(const playback_hold&) = delete;
    playback_hold& operator=(const playback_hold&) = delete;

    // false when there was no playback state: nothing was paused and nothing is to be done.
    bool active() const { return m_mode != kModeIdle; }

  private:
    i_playback_control& m_control;
    playback_mode m_mode;
    int m_speed;
};

// Whether a paused mode is played again afterwards.
bool ResumesAfterHold(playback_mode mode);

}  // namespace zeb
