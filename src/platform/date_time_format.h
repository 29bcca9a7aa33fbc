#pragma once
// Formatting of dates and times with the pictures of locale.h, using the locale's month and day
// names and AM/PM designators. Digits are always ASCII. A run of three or more "y" prints the
// whole year once, so a widened "yyyyyyyy" still shows one year; "hh" and longer runs of h, H, m
// and s print two digits.
//
// Reentrant: reads only its arguments.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

namespace zeb {

// The date in the picture (day, month, year and era fields; other characters as they stand).
// An invalid date (month 0, day 32, ...) gives the empty text.
QString FormatDate(const QString& picture, const QDate& date, const QLocale& locale);

// The time in the picture (hour, minute, second and AM/PM fields; other characters as they stand).
// An invalid time gives the empty text.
QString FormatTime(const QString& picture, const QTime& time, const QLocale& locale);

}  // namespace zeb
