// The record list panel: scan, OPEN, selection, double-click and tick all.

#include "app/record_list_panel.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <array>

#include "app/record_list.h"
#include "lang/lang_string.h"
#include "platform/dialogs.h"

namespace zeb {

namespace {

// Keeps a tree widget filled with one folder's recordings and turns its selection, double-clicks
// and right-clicks into signals for the view. Attach has to run first, since the other methods
// work on the list it stores. A scan rebuilds all rows, and each row carries its full path as item
// data, which selection, playing and ticks read back later. The row's check state is the only
// record of what is ticked.
constexpr int kPathRole = Qt::UserRole;
constexpr QRgb kListGround = qRgb(63, 63, 63);
constexpr QRgb kListText = qRgb(162, 162, 162);
constexpr QRgb kListCheckFrame = qRgb(150, 150, 150);
// The array's size also sets the column count, so a new column needs a width here, a header label,
// a text in each row and a step in the alignment loop.
constexpr std::array<int, 3> kColumnWidths{100, 100, 102};

}  // namespace

record_list_panel::record_list_panel(QWidget* dialogParent, QLocale locale)
    : m_dialogParent(dialogParent), m_locale(std::move(locale)) {}

// Call it once: a second call with the same widgets would connect the signals twice, and one click
// on the box would then flip the ticks and flip them back.
void record_list_panel::Attach(QTreeWidget* list, QCheckBox* checkAll) {
    m_list = list;
    m_checkAll = checkAll;
    LayoutRecordList();
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            &record_list_panel::OnRecordItemChanged);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &record_list_panel::OnRecordDoubleClick);
    // Connected to clicked, which only the user's click raises, so the setChecked call in
    // OnOpenFolder does not come back here and change the rows.
    connect(m_checkAll, &QCheckBox::clicked, this, &record_list_panel::OnCheckAll);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in its viewport's coordinates, so the viewport does the
    // mapping to the screen.
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { emit menuRequested(m_list->viewport()->mapToGlobal(at)); });
}

void record_list_panel::LayoutRecordList() {
    m_list->setColumnCount(static_cast<int>(kColumnWidths.size()));
    m_list->setHeaderLabels({u"DATE"_qs, u"TIME"_qs, u"CONDITIONS"_qs});
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->header()->setStretchLastSection(false);
    for (size_t c = 0; c < kColumnWidths.size(); ++c)
        m_list->setColumnWidth(static_cast<int>(c), kColumnWidths[c]);
    QPalette palette = m_list->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, QColor(kListGround));
        // The check boxes' frames are drawn from the window colour, a shade darker: a lighter
        // window colour keeps them visible on the list's ground.
        palette.setColor(group, QPalette::Window, QColor(kListCheckFrame));
        palette.setColor(group, QPalette::Text, QColor(kListText));
    }
    // The selection stays visible while the list does not have the focus.
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    m_list->setPalette(palette);
    m_list->setAutoFillBackground(true);
}

// A null row gives an empty path, which is how both row signals say that nothing is selected.
QString record_list_panel::RowPath(const QTreeWidgetItem* row) {
    return row ? row->data(0, kPathRole).toString() : QString();
}

QTreeWidgetItem* record_list_panel::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.back();
}

// For "D:/rec/a.cpd" the last separator is at index 6, so the first 7 characters, "D:/rec/", are
// the folder. The separator stays because the row paths are the folder followed directly by the
// name.
void record_list_panel::ScanRecordFolder(const QString& path) {
    const QString normal = QDir::fromNativeSeparators(path);
    const qsizetype separator = normal.lastIndexOf(u'/');
    if (separator < 0)
        return;
    const QString folder = normal.left(separator + 1);
    m_recordPaths.clear();
    // A folder that cannot be listed is said so; its list is empty, as it shows nothing.
    if (const std::optional<QString> reason = FolderReadError(folder)) {
        Dialogs().ShowMessageBox(
            m_dialogParent,
            GetLangString(u"FOLDER_UNREADABLE"_qs, u"The folder cannot be read."_qs) + u"\n\n"_qs +
                QDir::toNativeSeparators(folder) + u": "_qs + *reason,
            GetLangString(u"MESSAGE_TITLE"_qs, u"ZEB Manager"_qs), MB_ICONERROR);
    }
    const QStringList found = FindRecordCandidates(folder);
    const std::vector<record_row> rows = BuildRecordRows(folder, found, m_locale);
    const row_pictures pictures = RowPictures(m_locale);
    m_dateFormat = pictures.date;
    m_timeFormat = pictures.time;
    // Filling the list is not a change the row handler answers.
    const QSignalBlocker blocker(m_list);
    // Deletes the old items, so no row pointer may be kept across a scan. With the list's signals
    // blocked, rowSelected is not emitted for the selection lost here.
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const record_row& row : rows) {
        auto* item = new QTreeWidgetItem({row.date, row.time, row.event});
        for (int c = 0; c < 3; ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Qt draws a check box only for an item that has a check state, so it is set even though
        // the row starts unticked.
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, kPathRole, row.path);
        items.push_back(item);
        m_recordPaths.push_back(row.path);
    }
    // The items have no owner until this call hands them to the list.
    m_list->addTopLevelItems(items);
}

void record_list_panel::OnOpenFolder() {
    const std::optional<QString> folder = Dialogs().BrowseForFolder(
        m_dialogParent, GetLangString(u"SELECT_FOLDER"_qs, u"Select Record Folder"_qs));
    if (!folder)
        return;
    const QString chosen = QDir::fromNativeSeparators(*folder);
    // A root folder already ends with its separator; no second one is added.
    ScanRecordFolder(chosen.endsWith(u'/') ? chosen : chosen + u'/');
    // The new rows start unticked, so flag and box go back together; a flag left at 1 would make
    // the next click untick instead of tick.
    m_checkAllFlag = 0;
    m_checkAll->setChecked(false);
}

void record_list_panel::SetAllTicks(Qt::CheckState state) {
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, state);
}

// The flag decides, not the box's own state: from 0 the first click ticks every row, the second
// unticks them.
void record_list_panel::OnCheckAll() {
    m_checkAllFlag = m_checkAllFlag ? 0 : 1;
    SetAllTicks(m_checkAllFlag ? Qt::Checked : Qt::Unchecked);
}

bool record_list_panel::PlayListedFile(const QString& path) {
    // Both sides are cleaned before comparing, so "D:/rec/./a.cpd" finds the row of
    // "D:/rec/a.cpd". Letter case must match.
    const QString wanted = QDir::cleanPath(QDir::fromNativeSeparators(path));
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (QDir::cleanPath(RowPath(row)) != wanted)
            continue;
        // Must come before OnRecordDoubleClick, which takes its row from the selection. If the row
        // was not yet selected, rowSelected goes out first.
        m_list->setCurrentItem(row);
        m_list->scrollToItem(row);
        OnRecordDoubleClick();
        return true;
    }
    return false;
}

void record_list_panel::OnRecordItemChanged() {
    emit rowSelected(RowPath(SelectedRow()));
}

void record_list_panel::OnRecordDoubleClick() {
    QTreeWidgetItem* row = SelectedRow();
    if (row) {
        // Clearing every tick before setting this one leaves TickedPaths with just the played row
        // by the time the signal below is emitted.
        SetAllTicks(Qt::Unchecked);
        row->setCheckState(0, Qt::Checked);
    }
    emit rowDoubleClicked(RowPath(row));
}

// Reads the items rather than m_recordPaths, so Clear does not affect the result.
QStringList record_list_panel::TickedPaths() const {
    QStringList ticked;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (row->checkState(0) != Qt::Unchecked)
            ticked.push_back(RowPath(row));
    }
    return ticked;
}

}  // namespace zeb
