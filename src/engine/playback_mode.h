#pragma once
// The playback modes of the media source, which are also the values the player's play() and
// set_mode_value() take and get_mode() answers. The numbers are part of the interface: callers
// store and compare them, so they never change. Value 2 is not used.

#include <cstdint>

namespace zeb {

enum playback_mode : int32_t {
    kModeIdle = 0,          // idle after open (written directly by the main view)
    kModeStopped = 1,       // stopped or paused
    kModeForward = 3,       // forward play
    kModeBackward = 4,      // backward play: key frames only, group by group towards the start
    kModeLastGroup = 5,     // show the last group's first picture and pause
    kModeFirstGroup = 6,    // show the first group's first picture and pause
    kModeStepForward = 7,   // step forward one picture
    kModeStepBackward = 8,  // step back to the previous group's first picture
};

}  // namespace zeb
