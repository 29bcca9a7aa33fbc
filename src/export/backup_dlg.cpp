/*
 * Builds a fixed-size dialog with one file list and three buttons, and leaves the answer in two
 * public fields. Each list entry shows a bare file name and carries the full path as item data.
 * Both backup buttons end in the same handler, which stores the fields before it accepts, so the
 * caller reads them once exec has returned Accepted.
 */
#include "export/backup_dlg.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>

#include "export/dialog_units.h"
#include "lang/lang_string.h"

namespace zeb {

namespace {

// Dialog 764: 238 x 62 units.
constexpr int kWidth = 238;
constexpr int kHeight = 62;

QString Text(const char* key, const char* defaultText) {
    return GetLangString(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

QRect Units(const QRect& r) {
    return DluRect(r.x(), r.y(), r.width(), r.height());
}

QString ControlName(const char* kind, int id) {
    return QStringLiteral("%1_%2").arg(QLatin1String(kind)).arg(id);
}

}  // namespace

CBackupDlg::CBackupDlg(QWidget* parent, const std::vector<QString>& recordPaths, bool aviAvailable)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(Text("AVI_BACKUP", "Data Backup"));
    setFixedSize(DluSize(kWidth, kHeight));

    m_group = new QGroupBox(Text("SELECT_RECORDFILE", "Select record file"), this);
    m_group->setObjectName(ControlName("group", kGroupBox));
    m_group->setGeometry(Units({7, 3, 224, 35}));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(ControlName("combo", kComboBox));
    m_combo->setGeometry(Units({14, 17, 210, 13}));
    // With no record paths the list stays empty, so neither backup button can close the dialog.
    if (!recordPaths.empty()) {
        m_combo->addItem(Text("ALLFILE", "All Files..."));
        for (const QString& path : recordPaths)
            m_combo->addItem(QFileInfo(path).fileName(), path);
    }
    // QComboBox selects the first item added to an empty list; clearing that forces a deliberate
    // choice.
    m_combo->setCurrentIndex(-1);

    QPushButton* backup = AddButton(kBackupButton, Text("CPDBACKUP", "Backup"), {43, 41, 60, 14});
    backup->setDefault(true);
    connect(backup, &QPushButton::clicked, this, [this] { OnAction(0); });
    QPushButton* avi =
        AddButton(kAviBackupButton, Text("AVIBACKUP", "AVI Backup"), {107, 41, 60, 14});
    avi->setEnabled(aviAvailable);
    connect(avi, &QPushButton::clicked, this, [this] { OnAction(1); });
    QPushButton* cancel = AddButton(kCancelButton, Text("CANCEL", "Cancel"), {171, 41, 60, 14});
    connect(cancel, &QPushButton::clicked, this, &CBackupDlg::reject);
}

QPushButton* CBackupDlg::AddButton(int id, const QString& text, const QRect& units) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(ControlName("button", id));
    button->setGeometry(Units(units));
    // Buttons in a QDialog are auto-default, so a focused one would take Enter away from the
    // default Backup button.
    button->setAutoDefault(false);
    return button;
}

void CBackupDlg::OnAction(int avi) {
    const int index = m_combo->currentIndex();
    if (index < 0)
        return;  // nothing chosen yet: the dialog stays open
    m_avi = avi;
    // Entry 0 is the all-files entry, so the record at position 0 of the list is entry 1.
    m_selected_path = index == 0 ? QString() : m_combo->itemData(index).toString();
    accept();
}

void CBackupDlg::reject() {
    m_selected_path.clear();
    QDialog::reject();
}

}  // namespace zeb
