#pragma once
// The CAPTURE command: pause, propose a name from the picture's time in the given folder, ask for
// the file through the dialog seam, save the picture on show, and put playback back (see
// playback_hold.h). A failed save is reported in a message box; a cancelled dialog is silent.
//
// User-interface thread only.

#include <QString>
#include <QWidget>
#include <vector>

#include "display/playback_hold.h"
#include "display/still_source.h"
#include "platform/i_dialogs.h"

namespace zeb {

enum class capture_outcome {
    not_playing,  // the player has no playback state: nothing happened
    no_picture,   // nothing on show to save: no dialog
    cancelled,
    saved,
    failed,  // the user was told
};

struct capture_result {
    capture_outcome outcome = capture_outcome::not_playing;
    QString path;  // the file written (saved) or tried (failed)
};

// The save dialog's type list.
std::vector<file_filter> StillFileFilters();

// Saves `picture` under `chosen` or its first free numbered variant (still_file_name.h); the
// path written, or an empty text when nothing was saved (with the system's reason in `why` when
// given and there is one).
QString SaveStill(const still_picture& picture, const QString& chosen, QString* why = nullptr);

capture_result RunCaptureCommand(QWidget* owner, i_playback_control& player, i_still_source& source,
                                 const QString& folder);

}  // namespace zeb
