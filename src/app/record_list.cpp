/*
 * Finds the recordings of a folder and builds the rows of the record list from their names alone.
 * FindRecordCandidates supplies the names; BuildRecordRows puts a group digit before each, sorts
 * by digit, date and time, then splits each name into the parts its texts are made from. The two
 * read-error functions stand apart from this and report why a folder or file cannot be read.
 */
#include "app/record_list.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTime>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lang/lang_string.h"
#include "platform/date_time_format.h"
#include "platform/locale.h"

namespace zeb {

namespace {

// 6 + 1 + 6 + 4 characters. In "C_240131_080910.cpd" this is "240131_080910.cpd".
constexpr int kSortTail = 17;    // date, separator, time and ".cpd"
constexpr int kDateOffset = 1;   // after the "_"
constexpr int kTimeOffset = 8;   // after the "_"
constexpr int kFieldLength = 6;  // yyMMdd, HHmmss

// A two-digit field of the date or time characters.
int Field(const QString& characters, int position) {
    return ReadLeadingInt(characters.mid(position, 2));
}

}  // namespace

// Looks at the case as written: only a capital C gives 4, and only a small p or s gives 3 or 2. A
// name shorter than four characters is judged by its last one.
QChar RecordGroupDigit(const QString& name) {
    if (name.startsWith(u'C'))
        return u'4';
    if (name.isEmpty())
        return u'1';
    const QChar fourth = name[std::min<qsizetype>(3, name.size() - 1)];
    if (fourth == u'p')
        return u'3';
    if (fourth == u's')
        return u'2';
    return u'1';
}

// Leaves out what stands between the group digit and the date, so type parts of different length
// do not disturb the order: "4C_240131_080910.cpd" gives "4240131_080910.cpd".
QString RecordSortKey(const QString& entry) {
    if (entry.isEmpty())
        return entry;
    return entry.left(1) + entry.right(kSortTail);
}

// After each outer pass entries[i] holds the largest key from i on. Entries with equal keys may
// change their order, so another sort could list them differently.
void ExchangeSortDescending(std::vector<QString>& entries) {
    const size_t count = entries.size();
    for (size_t i = 0; i + 1 < count; ++i) {
        for (size_t j = i + 1; j < count; ++j) {
            // QString's operator> compares the 16-bit characters ordinally.
            if (RecordSortKey(entries[j]) > RecordSortKey(entries[i]))
                std::swap(entries[i], entries[j]);
        }
    }
}

// Names without an underscore and names starting with CPD, in any letter case, are no recordings.
// The parts are cut by position and not checked; a short name gives short or empty ones.
std::optional<record_name_parts> SplitRecordName(const QString& name) {
    const qsizetype underscore = name.indexOf(u'_');
    if (underscore < 0)
        return std::nullopt;
    if (name.left(3).toUpper() == u"CPD")
        return std::nullopt;
    record_name_parts parts;
    parts.type = name.left(underscore);
    parts.date = name.mid(underscore + kDateOffset, kFieldLength);
    parts.time = name.mid(underscore + kTimeOffset, kFieldLength);
    return parts;
}

// The first letter tells continuous from event recordings, and for events the last letter tells
// the cause, in any letter case. A type starting with another letter gets an empty text, not
// "Unknown".
QString EventTypeText(const QString& typePart) {
    if (typePart.isEmpty())
        return QString();
    const QChar first = typePart.front().toUpper();
    if (first == u'C')
        return GetLangString(u"CONTINUOUS"_qs, u"Continuous"_qs);
    if (first != u'E')
        return QString();
    const QChar last = typePart.back().toUpper();
    if (last == u'S')
        return GetLangString(u"SENSOR"_qs, u"Sensor"_qs);
    if (last == u'P')
        return GetLangString(u"MANUAL"_qs, u"Manual"_qs);
    return GetLangString(u"UNKNOWN"_qs, u"Unknown"_qs);
}

// Skips leading spaces, takes one sign and stops at the first other character: "08" gives 8, "1x"
// gives 1, and a text without digits gives 0.
int ReadLeadingInt(const QString& digits) {
    qsizetype i = 0;
    while (i < digits.size() && digits[i].isSpace())
        ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == u'+' || digits[i] == u'-')) {
        negative = digits[i] == u'-';
        ++i;
    }
    long long value = 0;
    // The fields are at most six characters, so the value cannot overflow.
    while (i < digits.size() && digits[i] >= u'0' && digits[i] <= u'9') {
        value = value * 10 + (digits[i].unicode() - u'0');
        ++i;
    }
    return static_cast<int>(negative ? -value : value);
}

// Taken once per list and shared by its rows, so that the locale is not asked again for each.
row_pictures RowPictures(const QLocale& locale) {
    return {WidenYears(ShortDatePicture(locale)), WidenHours(TimePicture(locale))};
}

QString RowDateText(const record_name_parts& parts, const row_pictures& pictures,
                    const QLocale& locale) {
    // The name holds two digits of the year, counted from 2000: "240131" is 31 January 2024.
    const QDate date(2000 + Field(parts.date, 0), Field(parts.date, 2), Field(parts.date, 4));
    return FormatDate(pictures.date, date, locale);
}

QString RowTimeText(const record_name_parts& parts, const row_pictures& pictures,
                    const QLocale& locale) {
    const QTime time(Field(parts.time, 0), Field(parts.time, 2), Field(parts.time, 4));
    QString text = FormatTime(pictures.time, time, locale);
    // A 12-hour clock written designator first shows the midnight hour as 12; the recorder's own
    // texts show it as 00. Only the hour right after the designator and its space is changed.
    const QString designatorFirst = u"tt "_qs;
    if (parts.time.startsWith(u"00") && pictures.time.startsWith(designatorFirst)) {
        // Formatting the designator alone gives its length in this locale. For "000910" and "tt
        // hh:mm:ss", "AM 12:09:10" has the prefix "AM " and becomes "AM 00:09:10"; noon is left
        // alone, as its characters start with "12".
        const QString prefix = FormatTime(designatorFirst, time, locale);
        if (text.startsWith(prefix) && text.mid(prefix.size(), 2) == u"12")
            text.replace(prefix.size(), 2, u"00"_qs);
    }
    return text;
}

std::vector<record_row> BuildRecordRows(const QString& folder, const QStringList& found,
                                        const QLocale& locale) {
    std::vector<QString> entries;
    entries.reserve(static_cast<size_t>(found.size()));
    // The digit leads the sort key, so the groups stay together and date and time order the names
    // within each.
    for (const QString& name : found)
        entries.push_back(RecordGroupDigit(name) + name);
    ExchangeSortDescending(entries);
    const row_pictures pictures = RowPictures(locale);
    std::vector<record_row> rows;
    // Filled from the last entry back, so that the first row holds the smallest key.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // Takes the group digit off again; the parts and the path need the name as it is on disk.
        const QString name = it->mid(1);
        const std::optional<record_name_parts> parts = SplitRecordName(name);
        if (!parts)
            continue;
        record_row row;
        row.date = RowDateText(*parts, pictures, locale);
        row.time = RowTimeText(*parts, pictures, locale);
        row.event = EventTypeText(parts->type);
        // Joined without a separator, so the folder must already end with one.
        row.path = folder + name;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Left unsorted because BuildRecordRows sets the order. A folder that cannot be read gives an
// empty list too; FolderReadError tells the two apart.
QStringList FindRecordCandidates(const QString& folder) {
    QDir dir(folder);
    // Without QDir::CaseSensitive the name filter matches in any letter case.
    return dir.entryList({u"*.cpd"_qs}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
}

namespace {

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes a descriptor when it goes.
struct fd_closer {
    int fd;
    ~fd_closer() {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

std::optional<QString> FolderReadError(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    // unique_ptr does not call closedir for a null pointer, so a failed open needs no cleanup and
    // errno is still that of opendir.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(name.constData()), &::closedir);
    if (!dir)
        return SystemReason(errno);
    return std::nullopt;
}

std::optional<QString> RecordFileReadError(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // With O_NONBLOCK, opening a named pipe that has no writer returns at once instead of hanging
    // the caller; the file type check below then turns it down.
    const fd_closer file{::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        return SystemReason(errno);
    struct stat info {};
    // Asks the open descriptor, not the path, so the answer is about the very file that was
    // opened. The reason text is built before fd_closer closes it, which could change errno.
    if (::fstat(file.fd, &info) != 0)
        return SystemReason(errno);
    // Needed although the open succeeded: a directory can be opened read-only as well.
    if (!S_ISREG(info.st_mode))
        return GetLangString(u"NOT_REGULAR_FILE"_qs, u"not a regular file"_qs);
    return std::nullopt;
}

}  // namespace zeb
