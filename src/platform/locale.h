#pragma once
// The system locale as the program shows it: its short-date and time pictures in the picture
// syntax that date_time_format.h formats, and the English name of its language.
//
// Picture syntax. Date: d, dd (day), ddd, dddd (day name), M, MM (month), MMM, MMMM (month name),
// y (last digit of the year), yy (two digits), three or more y (the whole year, once), g, gg (era,
// printed as nothing). Time: h, hh (12-hour), H, HH (24-hour), m, mm, s, ss, t (first character
// of the AM/PM designator), tt (the designator). Text in single quotes is printed as it stands; two
// single quotes print one. Any other character is printed as it stands.
//
// Everything here is reentrant: it reads only the QLocale it is given.

#include <QLocale>
#include <QString>

namespace zeb {

// QLocale::system(); Qt's C locale (LANG=C) counts as US English, which it is modelled on.
QLocale SystemDefaultLocale();

// The locale's short-date picture, e.g. "M/d/yy" (en_US), "dd.MM.yy" (de_DE).
QString ShortDatePicture(const QLocale& locale);

// The locale's time picture with seconds, e.g. "h:mm:ss tt" (en_US), "HH:mm:ss" (de_DE). Time
// zones and milliseconds, which the pictures cannot express, are left out.
QString TimePicture(const QLocale& locale);

// The English name of the locale's language in the system's form: the language, then a variant in
// parentheses, e.g. "English", "Korean", "Norwegian (Bokmal)", "German (Swiss)".
QString EnglishLanguageName(const QLocale& locale);

// Qt date and time format strings (QLocale::dateFormat, timeFormat) as pictures.
QString PictureFromQtDateFormat(const QString& qtFormat);
QString PictureFromQtTimeFormat(const QString& qtFormat);

// Widening for display: every "yy" becomes "yyyy" and every "h" becomes "hh", replacing
// non-overlapping occurrences from left to right. Quoted text is left as it stands, so a literal
// such as 'h' keeps its meaning.
QString WidenYears(const QString& picture);
QString WidenHours(const QString& picture);

}  // namespace zeb
