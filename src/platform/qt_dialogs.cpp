#include "platform/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>

namespace zeb {

namespace {

QMessageBox::StandardButtons ButtonsOf(unsigned style) {
    switch (style & kMessageBoxButtonMask) {
        case MB_OKCANCEL:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MB_YESNOCANCEL:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MB_YESNO:
            return QMessageBox::Yes | QMessageBox::No;
        default:
            return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOf(unsigned style) {
    switch (style & kMessageBoxIconMask) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

int IdOf(int button, unsigned style) {
    switch (button) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        case QMessageBox::Cancel:
            return IDCANCEL;
        default:
            // Closed without a button: an OK-only box counts as OK, any other as cancelled.
            return (style & kMessageBoxButtonMask) == MB_OK ? IDOK : IDCANCEL;
    }
}

QString QtFilter(const file_filter& filter) {
    // Qt reads the patterns from the parentheses of the description.
    if (filter.description.contains(QStringLiteral("(") + filter.pattern + u')')) {
        return filter.description;
    }
    return filter.description + QStringLiteral(" (") + filter.pattern + u')';
}

}  // namespace

int QtDialogs::ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                              unsigned style) {
    QMessageBox box(IconOf(style), caption, text, ButtonsOf(style), owner);
    return IdOf(box.exec(), style);
}

std::optional<QString> QtDialogs::BrowseForFolder(QWidget* owner, const QString& title) {
    const QString folder =
        QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QString> QtDialogs::AskSaveFileName(QWidget* owner, const QString& proposed,
                                                  const std::vector<file_filter>& filters) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList names;
    for (const auto& f : filters)
        names << QtFilter(f);
    if (!names.isEmpty())
        dialog.setNameFilters(names);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

bool QtDialogs::AskPrinter(QWidget* owner, QPrinter& printer) {
    QPrintDialog dialog(&printer, owner);
    dialog.setMinMax(1, 65535);
    dialog.setFromTo(1, 1);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace zeb
