#pragma once
// The modal dialogs the program asks the user through: message boxes, the folder browser, the
// save-file dialog and the print dialog. Components call Dialogs() (dialogs.h) instead of the
// toolkit, so that tests can install ScriptedDialogs and answer them.
//
// All calls are made on the user-interface thread and return when the user has answered.

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QPrinter;

namespace zeb {

// Message box styles: one button set, optionally or-ed with one icon.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned kMessageBoxButtonMask = 0xF;
inline constexpr unsigned kMessageBoxIconMask = 0xF0;

// Message box answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// One entry of a file dialog's type list, e.g. {"JPEG Files (*.jpg)", "*.jpg"}: the caption the
// user reads and the pattern the dialog lists files by ("*" for all files).
struct file_filter {
    QString description;
    QString pattern;
    bool operator==(const file_filter&) const = default;
};

// `path` with the extension of `filter` (its pattern "*.ext") added when the file name part has
// no "." at all; unchanged for any other pattern.
QString WithFilterExtension(const QString& path, const file_filter& filter);

class IDialogs {
  public:
    virtual ~IDialogs() = default;

    // A message box with `text`, `caption` and a style of MB_ values; returns the ID of the
    // button chosen.
    virtual int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                               unsigned style) = 0;

    // The folder chosen (an existing folder of the file system, without a trailing separator),
    // or nothing when the user cancels.
    virtual std::optional<QString> BrowseForFolder(QWidget* owner, const QString& title) = 0;

    // The path chosen for saving, starting in the folder of `proposed` with its file name; nothing
    // when the user cancels. A name typed without an extension gets that of the type chosen
    // (WithFilterExtension). The dialog does not ask before overwriting.
    virtual std::optional<QString> AskSaveFileName(QWidget* owner, const QString& proposed,
                                                   const std::vector<file_filter>& filters) = 0;

    // Lets the user choose and set up `printer`; false when the user cancels.
    virtual bool AskPrinter(QWidget* owner, QPrinter& printer) = 0;
};

}  // namespace zeb
