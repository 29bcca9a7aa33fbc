#pragma once
// The keys of the main view. Each key stands for a command: a button's command, done only while
// that button is enabled, or play/pause, which plays or pauses as the state asks. A new key is a
// new row of the table. Pure, no state.

#include <Qt>
#include <optional>

namespace zeb {

// Plays or pauses: PAUSE while playing, else PLAY (see playback_controller::PlayPauseKey).
inline constexpr int kPlayPauseCommand = -1;
// Seek to the next / previous G-sensor event; hide or show the chart's speed curve.
inline constexpr int kNextEventCommand = -2;
inline constexpr int kPreviousEventCommand = -3;
inline constexpr int kToggleSpeedCommand = -4;
// Set the clip's start / end at the picture on show, clear both marks, export the clip.
inline constexpr int kClipStartCommand = -5;
inline constexpr int kClipEndCommand = -6;
inline constexpr int kClearMarksCommand = -7;
inline constexpr int kExportClipCommand = -8;
// Draw the routes of every recording of the listed folder on the map.
inline constexpr int kFolderMapCommand = -9;

struct key_binding {
    int key;
    Qt::KeyboardModifiers modifiers;
    int command;  // a button's control id, or one of the commands above
};

// The command of a key press, or nothing when the key has none.
std::optional<int> CommandForKey(int key, Qt::KeyboardModifiers modifiers);

}  // namespace zeb
