/*
 * Looks for the card before any dialog exists, so CSetupDlg is built only with a path the search
 * returned; a failed search ends in a warning box over the same parent.
 */
#include "device/setup_command.h"

#include "device/c_setup_dlg.h"
#include "device/find_recorder_drive.h"
#include "lang/lang_string.h"
#include "platform/dialogs.h"

namespace zeb {

bool RunSetupCommand(QWidget* parent) {
    const std::optional<QString> card = FindRecorderDrive();
    if (!card) {
        Dialogs().ShowMessageBox(
            parent, GetLangString(u"CONNECT_ZEB"_qs, u"Connect to ZEB-Series Device."_qs),
            GetLangString(u"MESSAGE_TITLE"_qs, u"ZEB Manager"_qs), MB_OK | MB_ICONWARNING);
        return false;
    }
    CSetupDlg dialog(*card, parent);
    dialog.exec();
    return true;
}

}  // namespace zeb
