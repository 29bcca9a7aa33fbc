/*
 * Lets tests check a command by its effects: the playback fake logs pause and resume as text in
 * call order, and the source fake counts how often its fixed picture is taken.
 */
#pragma once
// Fakes of the player and of the video window for the CAPTURE and PRINT flows.

#include <string>
#include <vector>

#include "display/playback_hold.h"
#include "display/still_source.h"

namespace zeb::testing {

class fake_playback : public i_playback_control {
  public:
    fake_playback(int mode, int speed) : m_mode(mode), m_speed(speed) {}
    int mode() override { return m_mode; }
    int speed() override { return m_speed; }
    void pause() override {
        calls.push_back("pause");
        // From here mode() reports stopped, so a command that wants to restore playback must read
        // the mode before pausing.
        m_mode = int(kModeStopped);
    }
    void resume(int mode, int speed) override {
        calls.push_back("resume " + std::to_string(mode) + " " + std::to_string(speed));
        m_mode = mode;
        m_speed = speed;
    }
    std::vector<std::string> calls;

  private:
    int m_mode;
    int m_speed;
};

class fake_still_source : public i_still_source {
  public:
    explicit fake_still_source(still_picture picture) : m_picture(std::move(picture)) {}
    still_picture TakeStill() override {
        ++takes;
        return m_picture;
    }
    int takes = 0;

  private:
    still_picture m_picture;
};

}  // namespace zeb::testing
