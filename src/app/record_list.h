#pragma once
// What the record list shows of a folder: which ".cpd" files are recordings, the order of the
// rows and the date, time and event texts each row carries. Pure functions of their arguments
// (the folder listing reads the file system), callable from any thread.
//
// A record file name is: a type part (at least one character), "_", yyMMdd, one separator
// character, HHmmss, then the rest (".cpd"). Names without "_" and names beginning with "CPD" in
// any letter case are the recorder's settings and command files and are left out.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zeb {

// The ordering digit put in front of a name: '4' for a name beginning with upper-case "C", '3'
// when its fourth character is 'p', '2' when it is 's', else '1' (compared exactly; a name of
// fewer than four characters is tested on its last character).
QChar RecordGroupDigit(const QString& name);

// The sort key of an entry (the name with its group digit in front): the digit followed by the
// entry's last 17 characters.
QString RecordSortKey(const QString& entry);

// Orders entries by descending sort key with the exchange sort the list has always used (the
// order of equal keys is what its swaps leave).
void ExchangeSortDescending(std::vector<QString>& entries);

// The parts of a record file name, each as far as the name reaches.
struct record_name_parts {
    QString type;  // before the first "_"
    QString date;  // the six characters after it
    QString time;  // the six characters starting eight after it
};
// Nothing for the names the list leaves out (no "_", or a "CPD" prefix).
std::optional<record_name_parts> SplitRecordName(const QString& name);

// The text of the event column for a type part; empty when its first character is neither C nor E
// (in any case). Language keys "CONTINUOUS", "SENSOR", "MANUAL", "UNKNOWN".
QString EventTypeText(const QString& typePart);

// A decimal number as the list reads one from a name: leading white space skipped, an optional
// sign, then digits; 0 when no digit follows.
int ReadLeadingInt(const QString& digits);

// The pictures the rows are formatted with: the locale's short date with every "yy" widened to
// "yyyy", and its time picture with every "h" widened to "hh".
struct row_pictures {
    QString date;
    QString time;
};
row_pictures RowPictures(const QLocale& locale);

// The date and time texts of a row. A date or time the name spells out of range (month 0, hour
// 25) gives an empty text. With a time picture that begins with the AM/PM designator and a space
// ("tt hh:mm:ss"), the midnight hour shows as "00" instead of "12"; no other picture is touched.
QString RowDateText(const record_name_parts& parts, const row_pictures& pictures,
                    const QLocale& locale);
QString RowTimeText(const record_name_parts& parts, const row_pictures& pictures,
                    const QLocale& locale);

struct record_row {
    QString date;
    QString time;
    QString event;
    QString path;  // the folder followed by the name
};

// The rows for the names a search of `folder` (ending in a separator) found, in the order the
// search returned them: sorted, filtered and texted as the list shows them, smallest key first.
std::vector<record_row> BuildRecordRows(const QString& folder, const QStringList& found,
                                        const QLocale& locale);

// The names of the files in `folder` that end in ".cpd" in any letter case, in the file
// system's order.
QStringList FindRecordCandidates(const QString& folder);

// Why `folder` cannot be listed (the system's reason), or nothing when it can.
std::optional<QString> FolderReadError(const QString& folder);

// Why `path` cannot be read as a record file: the system's reason when it cannot be opened
// (missing, no permission, a loop of symbolic links), or language key "NOT_REGULAR_FILE" when it
// is not a regular file (a FIFO, a folder, a device). Nothing when it can be read. Never waits:
// a FIFO is opened without blocking and is then only looked at.
std::optional<QString> RecordFileReadError(const QString& path);

}  // namespace zeb
