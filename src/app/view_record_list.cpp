// The record list of the main view: the folder scan, OPEN, selection (preview), double-click
// (play), tick all and ADD (play the ticked rows one after the other).

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "app/main_view.h"
#include "app/record_list.h"
#include "app/view_ids.h"
#include "controls/label.h"
#include "engine/playback_mode.h"
#include "lang/lang_string.h"
#include "platform/dialogs.h"

namespace zeb {

namespace {

// Item data role, on column 0, that holds the row's file path. The three columns show only date,
// time and event, so every handler gets the file back through RowPath.
constexpr int kPathRole = Qt::UserRole;

// Shows the wait cursor while it lives.
class wait_cursor {
  public:
    wait_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~wait_cursor() { QApplication::restoreOverrideCursor(); }
    // Each override cursor is pushed on Qt's stack and needs exactly one restore. A copy would
    // restore a second time.
    wait_cursor(const wait_cursor&) = delete;
    wait_cursor& operator=(const wait_cursor&) = delete;
};

}  // namespace

QString C_vela_eye_player_exe_view::RowPath(const QTreeWidgetItem* row) {
    return row ? row->data(0, kPathRole).toString() : QString();
}

QTreeWidgetItem* C_vela_eye_player_exe_view::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.back();
}

// Scans the folder part of path, which is everything up to and including the last separator:
// "/a/b/" scans "/a/b/", but "/a/b" scans "/a/". A path without a separator returns before
// anything is cleared, so the old list stays.
void C_vela_eye_player_exe_view::ScanRecordFolder(const QString& path) {
    const QString normal = QDir::fromNativeSeparators(path);
    const qsizetype separator = normal.lastIndexOf(u'/');
    if (separator < 0)
        return;
    const QString folder = normal.left(separator + 1);
    m_recordPaths.clear();
    // A folder that cannot be listed is said so; its list is empty, as it shows nothing.
    if (const std::optional<QString> reason = FolderReadError(folder)) {
        Dialogs().ShowMessageBox(
            this,
            GetLangString(u"FOLDER_UNREADABLE"_qs, u"The folder cannot be read."_qs) + u"\n\n"_qs +
                QDir::toNativeSeparators(folder) + u": "_qs + *reason,
            GetLangString(u"MESSAGE_TITLE"_qs, u"ZEB Manager"_qs), MB_ICONERROR);
    }
    const QStringList found = FindRecordCandidates(folder);
    const std::vector<record_row> rows = BuildRecordRows(folder, found, m_services.locale);
    const row_pictures pictures = RowPictures(m_services.locale);
    m_dateFormat = pictures.date;
    m_timeFormat = pictures.time;
    // Filling the list is not a change the row handler answers.
    const QSignalBlocker blocker(m_list);
    // This deletes the old items, so a row pointer taken before a scan must not be used after it.
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const record_row& row : rows) {
        auto* item = new QTreeWidgetItem({row.date, row.time, row.event});
        for (int c = 0; c < 3; ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
        // These replace the default flags, so a row can be selected and ticked but not edited or
        // dragged.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, kPathRole, row.path);
        items.push_back(item);
        // Filled in the same order as the rows; OnBackup hands these paths to the backup, ticked
        // or not.
        m_recordPaths.push_back(row.path);
    }
    m_list->addTopLevelItems(items);
}

void C_vela_eye_player_exe_view::OnOpenFolder() {
    const std::optional<QString> folder = Dialogs().BrowseForFolder(
        this, GetLangString(u"SELECT_FOLDER"_qs, u"Select Record Folder"_qs));
    if (!folder)
        return;
    // ScanRecordFolder cuts after the last separator, so "/media/card" must become "/media/card/",
    // or "/media/" would be scanned.
    const QString chosen = QDir::fromNativeSeparators(*folder);
    // A root folder already ends with its separator; no second one is added.
    ScanRecordFolder(chosen.endsWith(u'/') ? chosen : chosen + u'/');
    m_checkAllFlag = 0;
    m_checkAll->setChecked(false);
}

// Runs for selection changes. A tick changes only the tick: building a play list while a
// recording plays does not interrupt it.
void C_vela_eye_player_exe_view::OnRecordItemChanged() {
    if (m_tornDown)
        return;
    SetLabelText(view_id::kLatitude, QString());
    SetLabelText(view_id::kLongitude, QString());
    const QTreeWidgetItem* row = SelectedRow();
    if (!row)
        return;
    m_strCurrentFile = RowPath(row);
    m_playList.clear();
    PreviewRecord(m_strCurrentFile);
    // PreviewRecord leaves the player in step mode and returns no result, so this runs even when
    // the file did not open.
    m_player.set_mode_value(kModeIdle);
}

void C_vela_eye_player_exe_view::SetAllTicks(Qt::CheckState state) {
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, state);
}

void C_vela_eye_player_exe_view::OnRecordDoubleClick() {
    m_bHasGps = 0;
    const wait_cursor waiting;
    QTreeWidgetItem* row = SelectedRow();
    if (!row)
        return;
    SetAllTicks(Qt::Unchecked);
    row->setCheckState(0, Qt::Checked);
    m_playList.clear();
    m_strCurrentFile = RowPath(row);
    // OnPlay must follow only a successful open: it enables the transport buttons that a failed
    // OpenRecord has just disabled.
    if (OpenRecord(m_strCurrentFile))
        OnPlay();
}

// The flag, not the box or the rows, decides the direction. After a row is unticked by hand the
// flag is still 1, so the next call clears all ticks.
void C_vela_eye_player_exe_view::OnCheckAll() {
    m_checkAllFlag = m_checkAllFlag ? 0 : 1;
    SetAllTicks(m_checkAllFlag ? Qt::Checked : Qt::Unchecked);
}

// With rows 1 and 3 ticked, the play list holds both and row 1 opens first. At its end
// OnVideoShown looks up the file after m_strCurrentFile and goes on to row 3. With nothing ticked
// the play list is left empty and the player is not touched.
void C_vela_eye_player_exe_view::OnAdd() {
    m_bHasGps = 0;
    m_playList.clear();
    const wait_cursor waiting;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (row->checkState(0) == Qt::Unchecked)
            continue;
        if (m_playList.isEmpty())
            m_strCurrentFile = RowPath(row);
        m_playList.push_back(RowPath(row));
    }
    if (m_playList.isEmpty())
        return;
    if (OpenRecord(m_strCurrentFile))
        OnPlay();
}

// Both paths are cleaned before the comparison, so "/a//b.avi" matches "/a/b.avi". True means that
// a row was found, not that its file could be opened.
bool C_vela_eye_player_exe_view::PlayListedFile(const QString& path) {
    const QString wanted = QDir::cleanPath(QDir::fromNativeSeparators(path));
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (QDir::cleanPath(RowPath(row)) != wanted)
            continue;
        // This must come first, as OnRecordDoubleClick takes its row from the selection.
        m_list->setCurrentItem(row);
        m_list->scrollToItem(row);
        OnRecordDoubleClick();
        return true;
    }
    return false;
}

}  // namespace zeb
