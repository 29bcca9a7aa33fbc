/*
 * Looks up one value in an INI file in four steps. ReadBounded loads the bytes within the size
 * limit, Decode turns them into text, FindValue scans that text line by line, and Cut limits the
 * length of the result. A failure to read and a missing key both end in the default text, so
 * callers cannot tell them apart. Nothing is kept between calls.
 */
#include "platform/ini.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <optional>

namespace zeb {

namespace {

std::optional<QByteArray> ReadBounded(const QString& path) {
    const QFileInfo info(path);
    // Checked before opening, because opening a pipe could block the caller.
    if (!info.isFile() || info.size() > kProfileFileMax)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes;
    char chunk[16384];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        // Tested before appending, so the buffer does not pass the limit whatever size was
        // reported earlier.
        if (bytes.size() + n > kProfileFileMax)
            return std::nullopt;  // grew while reading
        bytes.append(chunk, n);
    }
    return bytes;
}

QString Decode(const QByteArray& bytes) {
    // The length is passed along so that the mark is compared as raw bytes.
    auto starts = [&](const char* mark, int n) { return bytes.startsWith(QByteArray(mark, n)); };
    if (starts("\xFF\xFE", 2)) {
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
    }
    if (starts("\xFE\xFF", 2)) {
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
    }
    if (starts("\xEF\xBB\xBF", 3)) {
        return QStringDecoder(QStringConverter::Utf8).decode(bytes.mid(3));
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    // Storing the result in a QString carries out the decoding; only after that does hasError()
    // tell whether the bytes were valid.
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

QStringView Unquote(QStringView value) {
    // At least two characters, or a lone quote would count as both ends of a pair.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first) {
            return value.mid(1, value.size() - 2);
        }
    }
    return value;
}

// Only the first section of the name counts, as with the platform's reader: keys under a later
// header of the same name are not seen.
std::optional<QString> FindValue(QStringView text, QStringView section, QStringView key) {
    bool inSection = false;
    qsizetype pos = 0;
    while (pos <= text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView line = text.mid(pos, end - pos).trimmed();
        // Skips one line-end character. For CR LF the LF then yields an empty line, which is
        // passed over below.
        pos = end + 1;
        if (line.isEmpty() || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            // A header without its "]" still counts, with the rest of the line as its name.
            const QStringView name = close < 0 ? line.mid(1) : line.mid(1, close - 1);
            if (inSection)
                return std::nullopt;  // the first section of the name has ended
            inSection = name.trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        return Unquote(line.mid(eq + 1).trimmed()).toString();
    }
    return std::nullopt;
}

QString Cut(QString text) {
    if (text.size() > kProfileValueMax) {
        text.truncate(kProfileValueMax);
        // The cut counts UTF-16 units, so it can fall inside a pair; half a pair is not a valid
        // character.
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

}  // namespace

QString ReadProfileString(const QString& section, const QString& key, const QString& defaultText,
                          const QString& path) {
    // FindValue trims the names in the file but not its arguments, so the blanks must go here for
    // a match.
    const QStringView sectionName = QStringView(section).trimmed();
    const QStringView keyName = QStringView(key).trimmed();
    if (sectionName.isEmpty() || keyName.isEmpty())
        return Cut(defaultText);
    const auto bytes = ReadBounded(path);
    if (!bytes)
        return Cut(defaultText);
    const QString text = Decode(*bytes);
    auto value = FindValue(text, sectionName, keyName);
    // A key that is present with an empty value gives the empty text, not the default.
    return Cut(value ? *value : defaultText);
}

}  // namespace zeb
