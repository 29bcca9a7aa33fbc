#include "app/key_commands.h"

#include <array>

#include "controls/skin_layout.h"

namespace zeb {

namespace {

// Keys as desktop players have them: Space plays or pauses, Left and Right step, Home goes to
// the first picture. N and P go to the next and previous G-sensor event, S hides or shows the
// speed curve. I and O mark the clip's start and end, X clears the marks, E exports the clip.
// Ctrl+M draws the folder's routes on the map.
constexpr std::array<key_binding, 12> kKeys{{
    {Qt::Key_Space, Qt::NoModifier, kPlayPauseCommand},
    {Qt::Key_Left, Qt::NoModifier, skin::IDC_BACK_STEP},
    {Qt::Key_Right, Qt::NoModifier, skin::IDC_PLAY_STEP},
    {Qt::Key_Home, Qt::NoModifier, skin::IDC_FIRST},
    {Qt::Key_N, Qt::NoModifier, kNextEventCommand},
    {Qt::Key_P, Qt::NoModifier, kPreviousEventCommand},
    {Qt::Key_S, Qt::NoModifier, kToggleSpeedCommand},
    {Qt::Key_I, Qt::NoModifier, kClipStartCommand},
    {Qt::Key_O, Qt::NoModifier, kClipEndCommand},
    {Qt::Key_X, Qt::NoModifier, kClearMarksCommand},
    {Qt::Key_E, Qt::NoModifier, kExportClipCommand},
    {Qt::Key_M, Qt::ControlModifier, kFolderMapCommand},
}};

}  // namespace

std::optional<int> CommandForKey(int key, Qt::KeyboardModifiers modifiers) {
    for (const key_binding& binding : kKeys) {
        if (binding.key == key && binding.modifiers == modifiers)
            return binding.command;
    }
    return std::nullopt;
}

}  // namespace zeb
