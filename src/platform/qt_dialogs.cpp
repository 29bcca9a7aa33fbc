#include "platform/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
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
    // Qt lists files by the patterns in the last parentheses and, with HideNameFilterDetails,
    // shows what comes before them: the caption as it is, whatever it says about patterns.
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
    // Qt's own dialog on every desktop, so the captions and extensions below hold everywhere.
    dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog |
                      QFileDialog::HideNameFilterDetails);
    QStringList names;
    for (const auto& f : filters)
        names << QtFilter(f);
    if (!names.isEmpty())
        dialog.setNameFilters(names);
    const QFileInfo start(proposed);
    if (!start.path().isEmpty() && start.dir().exists())
        dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString chosen = dialog.selectedFiles().front();
    // The type chosen, by its whole filter or, where Qt answers with what it shows, its caption.
    const QString selected = dialog.selectedNameFilter();
    for (size_t i = 0; i < filters.size(); ++i) {
        if (selected == names[qsizetype(i)] || selected == filters[i].description)
            return WithFilterExtension(chosen, filters[i]);
    }
    return chosen;
}

bool QtDialogs::AskPrinter(QWidget* owner, QPrinter& printer) {
    QPrintDialog dialog(&printer, owner);
    dialog.setMinMax(1, 65535);
    dialog.setFromTo(1, 1);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace zeb
