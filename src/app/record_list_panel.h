#pragma once
// The record list panel: the rows of one folder's record files with their full paths, the
// folder scan, OPEN, the ticks and tick all, and what a selection, a double-click or a
// right-click asks for (the view previews, plays or opens its menu; the rules of names and
// order are in record_list.h).
//
// Thread: user-interface thread only. Ownership: the list and the check box are children of the
// view (made with the view's other controls); this holds pointers to them and owns the full
// paths of the rows.

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace zeb {

class record_list_panel : public QObject {
    Q_OBJECT

  public:
    // `dialogParent` owns the folder browser and the messages; `locale` gives the row texts.
    record_list_panel(QWidget* dialogParent, QLocale locale);

    // Takes the view's list and check box, gives the list its columns and colours, and answers
    // their signals from then on.
    void Attach(QTreeWidget* list, QCheckBox* checkAll);

    // Fills the list from the folder part of `path` (up to its last separator); a path without
    // a separator changes nothing.
    void ScanRecordFolder(const QString& path);
    // OPEN: chooses a folder, scans it and unticks the tick-all box.
    void OnOpenFolder();
    // Selects the row of `path` and plays it as a double-click does; false when no row has it.
    bool PlayListedFile(const QString& path);
    // The full paths of the ticked rows, in row order.
    QStringList TickedPaths() const;
    // Forgets the rows' paths (the view's tear-down).
    void Clear() { m_recordPaths.clear(); }

    QTreeWidget* recordList() const { return m_list; }
    QCheckBox* checkAllBox() const { return m_checkAll; }
    // Full paths of the rows, in row order (the item data of each row holds its own).
    const std::vector<QString>& recordPaths() const { return m_recordPaths; }

  signals:
    // Each change of the selection, with the selected row's path (empty: none is selected).
    void rowSelected(const QString& path);
    // A double-click, with only that row ticked; the path is empty when no row is selected.
    void rowDoubleClicked(const QString& path);
    // A right-click on the list, at this point of the screen.
    void menuRequested(const QPoint& globalPos);

  private:
    void LayoutRecordList();
    void OnRecordItemChanged();
    void OnRecordDoubleClick();
    void OnCheckAll();
    void SetAllTicks(Qt::CheckState state);
    QTreeWidgetItem* SelectedRow() const;
    static QString RowPath(const QTreeWidgetItem* row);

    QWidget* m_dialogParent;
    QLocale m_locale;
    QTreeWidget* m_list = nullptr;
    QCheckBox* m_checkAll = nullptr;
    std::vector<QString> m_recordPaths;
    int m_checkAllFlag = 0;  // the tick-all box's state as the panel tracks it
    QString m_dateFormat;
    QString m_timeFormat;
};

}  // namespace zeb
