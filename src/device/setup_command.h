#pragma once
// The main view's SETUP command. User-interface thread only.

#include <QWidget>

namespace zeb {

// Looks for the recorder's card (FindRecorderDrive). Without one, tells the user to connect the
// recorder ("CONNECT_ZEB", warning icon) and returns false; with one, runs the setup dialog for
// that card modally over `parent` and returns true (what the dialog did is not reported).
bool RunSetupCommand(QWidget* parent);

}  // namespace zeb
