/*
 * Checks date and time formatting from Windows-style picture strings, mostly through tables that
 * pair a picture and a value with the exact text expected. Each row is formatted with an explicit
 * locale, so the results do not depend on the machine's settings. Separate tests cover the two
 * forms of a month name and the empty text given for invalid values.
 */
#include "platform/date_time_format.h"

#include <gtest/gtest.h>

namespace zeb {
namespace {

const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

TEST(FormatDate, FieldsAndNames) {
    struct row {
        QLocale locale;
        const char* picture;
        QDate date;
        const char* text;
    };
    // One y gives the last digit of the year (2024 gives 4), two give two digits, and three or
    // more the full year. Quoted text is copied, a doubled quote gives one apostrophe inside or
    // outside quotes, and an unclosed quote runs to the end. The era gg gives nothing, so its row
    // starts with the space. Time letters are copied as they stand.
    const row rows[] = {
        {kUs, "d/M/y", QDate(2024, 3, 7), "7/3/4"},
        {kUs, "dd/MM/yy", QDate(2005, 11, 27), "27/11/05"},
        {kUs, "yyyyyyyy-MM-dd", QDate(2024, 3, 7), "2024-03-07"},
        {kUs, "yyy", QDate(2009, 1, 1), "2009"},
        {kUs, "ddd, MMM d", QDate(2024, 3, 7), "Thu, Mar 7"},
        {kUs, "dddd, MMMM d, yyyy", QDate(2024, 3, 7), "Thursday, March 7, 2024"},
        {kGerman, "dddd, d. MMMM yyyy", QDate(2024, 3, 7), "Donnerstag, 7. M\xC3\xA4rz 2024"},
        {kUs, "'Day' d 'of' MMMM", QDate(2024, 3, 7), "Day 7 of March"},
        {kUs, "'it''s' dd''MM", QDate(2024, 3, 7), "it's 07'03"},
        {kUs, "gg yyyy", QDate(2024, 3, 7), " 2024"},
        {kUs, "d 'unterminated", QDate(2024, 3, 7), "7 unterminated"},
        {kUs, "hh:mm d", QDate(2024, 3, 7), "hh:mm 7"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.picture);
        EXPECT_EQ(FormatDate(QString::fromUtf8(r.picture), r.date, r.locale),
                  QString::fromUtf8(r.text));
    }
}

// A day name is not a day number: in a language whose month names have a form for "7 March" and
// one for the month alone, "ddd MMMM" and "dddd MMMM" keep the month alone, "d MMMM" takes the
// other form.
TEST(FormatDate, DayNamesKeepTheMonthsOwnForm) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QString alone = russian.standaloneMonthName(3, QLocale::LongFormat);
    const QString with_day = russian.monthName(3, QLocale::LongFormat);
    // If the locale data had only one form, the checks below could not tell a right choice from a
    // wrong one, so the test stops here.
    ASSERT_NE(alone, with_day);  // the language has both forms
    const QDate date(2024, 3, 7);
    const QString short_day = russian.dayName(date.dayOfWeek(), QLocale::ShortFormat);
    const QString long_day = russian.dayName(date.dayOfWeek(), QLocale::LongFormat);
    EXPECT_EQ(FormatDate(QStringLiteral("ddd MMMM"), date, russian), short_day + u' ' + alone);
    EXPECT_EQ(FormatDate(QStringLiteral("dddd MMMM"), date, russian), long_day + u' ' + alone);
    EXPECT_EQ(FormatDate(QStringLiteral("d MMMM"), date, russian), QStringLiteral("7 ") + with_day);
}

// Month 0 and day 32 make QDate invalid.
TEST(FormatDate, InvalidDateGivesEmptyText) {
    EXPECT_TRUE(FormatDate(u"yyyy-MM-dd"_qs, QDate(2024, 0, 7), kUs).isEmpty());
    EXPECT_TRUE(FormatDate(u"yyyy-MM-dd"_qs, QDate(2024, 2, 32), kUs).isEmpty());
}

TEST(FormatTime, HoursMinutesSecondsAndDesignators) {
    struct row {
        const char* picture;
        QTime time;
        const char* text;
    };
    // With h, hour 0 and hour 12 both show as 12, and only the designator tells them apart; H
    // keeps 0. One t gives a single letter, more than two h still give two digits, and date
    // letters are copied unchanged.
    const row rows[] = {
        {"h:m:s", QTime(7, 5, 3), "7:5:3"},
        {"hh:mm:ss", QTime(7, 5, 3), "07:05:03"},
        {"hh:mm:ss tt", QTime(0, 0, 0), "12:00:00 AM"},
        {"h:mm tt", QTime(12, 0, 0), "12:00 PM"},
        {"h:mm t", QTime(23, 59, 0), "11:59 P"},
        {"HH:mm:ss", QTime(23, 59, 58), "23:59:58"},
        {"H:mm", QTime(0, 9, 0), "0:09"},
        {"hhhh:mm:ss", QTime(9, 8, 7), "09:08:07"},
        {"HH' h 'mm", QTime(9, 8, 7), "09 h 08"},
        {"HH:mm:ss dd", QTime(9, 8, 7), "09:08:07 dd"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.picture);
        EXPECT_EQ(FormatTime(QString::fromUtf8(r.picture), r.time, kUs), QString::fromUtf8(r.text));
    }
    // Hour 25 makes the QTime invalid, which gives empty text as for dates.
    EXPECT_TRUE(FormatTime(u"HH:mm"_qs, QTime(25, 0, 0), kUs).isEmpty());
}

}  // namespace
}  // namespace zeb
