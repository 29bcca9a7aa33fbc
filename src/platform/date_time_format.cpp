/*
 * Turns a picture such as "dd.MM.yyyy" into text. FormatDate and FormatTime each hand Walk a
 * function that knows their field letters; Walk deals with quotes, measures runs of equal letters
 * and offers each run to that function. A letter the function refuses is copied, so the same
 * walker serves dates and times, and an "H" in a date picture comes out as "H".
 */
#include "platform/date_time_format.h"

#include <functional>

namespace zeb {

namespace {

// Pads with zeros but does not shorten: 7 at width 2 gives "07", while 12 at width 1 stays "12".
QString Digits(int value, int width) {
    return QString::number(value).rightJustified(width, u'0');
}

// Walks the picture: quoted text and other characters are appended as they stand, and each run
// of a letter for which `field` answers true is replaced by what `field` appends.
using field_writer = std::function<bool(QChar letter, int run, QString& out)>;

// The position moves on in each branch, by a quoted section, a whole run or one character, so the
// loop ends for any picture.
QString Walk(const QString& picture, const field_writer& field) {
    QString out;
    qsizetype i = 0;
    while (i < picture.size()) {
        const QChar c = picture[i];
        if (c == u'\'') {
            ++i;
            if (i < picture.size() && picture[i] == u'\'') {  // '' outside quotes: one quote
                out += u'\'';
                ++i;
                continue;
            }
            // Copies up to the closing quote, with a doubled quote inside standing for one:
            // 'o''clock' gives o'clock. If the closing quote is missing, the rest of the picture
            // is taken as literal text.
            while (i < picture.size()) {
                if (picture[i] == u'\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                        out += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += picture[i++];
            }
            continue;
        }
        int run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        if (field(c, run, out)) {
            i += run;
        } else {
            // Only one character is copied, and the rest of the run is offered again on the next
            // rounds.
            out += c;
            ++i;
        }
    }
    return out;
}

bool HasDayNumber(const QString& picture) {
    // Month names take their form for "7 March" when the picture also shows the day number.
    bool quoted = false;
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const QChar c = picture[i];
        // A doubled quote flips this twice and so leaves it as it was, which agrees with how Walk
        // reads it.
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u'd')
            continue;
        int run = 1;
        while (i + run < picture.size() && picture[i + run] == u'd')
            ++run;
        // "d" and "dd" are day numbers, while "ddd" and longer are weekday names and do not count:
        // "dddd, MMMM yyyy" answers false.
        if (run <= 2)
            return true;
        // One less than the run, because the loop's own ++i adds the last step.
        i += run - 1;
    }
    return false;
}

}  // namespace

QString FormatDate(const QString& picture, const QDate& date, const QLocale& locale) {
    if (!date.isValid())
        return QString();
    // Found out before the walk, since the month may stand ahead of the day in the picture.
    const bool withDay = HasDayNumber(picture);
    return Walk(picture, [&](QChar letter, int run, QString& out) {
        switch (letter.unicode()) {
            case 'd':
                if (run <= 2) {
                    out += Digits(date.day(), run);
                } else {
                    const auto form = run == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
                    out += locale.dayName(date.dayOfWeek(), form);
                }
                return true;
            case 'M':
                if (run <= 2) {
                    out += Digits(date.month(), run);
                } else {
                    const auto form = run == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
                    // Some languages inflect the month after a day number: Polish has "7 marca"
                    // but "marzec" on its own.
                    out += withDay ? locale.monthName(date.month(), form)
                                   : locale.standaloneMonthName(date.month(), form);
                }
                return true;
            case 'y':
                if (run == 1) {
                    out += QString::number(date.year() % 10);
                } else if (run == 2) {
                    // 2005 % 100 is 5, which the width of 2 turns into "05".
                    out += Digits(date.year() % 100, 2);
                } else {
                    out += Digits(date.year(), 4);
                }
                return true;
            case 'g':
                return true;  // no era text for the Gregorian calendar
            default:
                return false;
        }
    });
}

QString FormatTime(const QString& picture, const QTime& time, const QLocale& locale) {
    if (!time.isValid())
        return QString();
    // Hours 0 and 12 both show as 12 on the twelve-hour clock, and 13 shows as 1.
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    const QString designator = time.hour() < 12 ? locale.amText() : locale.pmText();
    return Walk(picture, [&](QChar letter, int run, QString& out) {
        // Longer runs are still one field, so "HHH" prints two digits once.
        const int width = run >= 2 ? 2 : 1;
        switch (letter.unicode()) {
            case 'h':
                out += Digits(hour12, width);
                return true;
            case 'H':
                out += Digits(time.hour(), width);
                return true;
            case 'm':
                out += Digits(time.minute(), width);
                return true;
            case 's':
                out += Digits(time.second(), width);
                return true;
            case 't':
                // A single "t" gives the first character of the designator, "P" for "PM".
                out += run == 1 ? designator.left(1) : designator;
                return true;
            default:
                return false;
        }
    });
}

}  // namespace zeb
