#pragma once
// The printed one-page report of the picture on show: title, rule, recording date, G-sensor
// values, GPS speed, the picture with its overlay, its size in pixels, a second rule and the
// date and time of printing.
//
// Every distance comes from the printer's resolution: a length of n units is n/84 inch
// (ReportUnits), the margins are one inch. The picture box is 4:3, as wide as the page less two
// and a half inches; the picture keeps its own proportions in it, centred. On a page too short
// for the box and the lines below it (landscape) the gap under the picture narrows first and
// then the box, so everything stays on the paper.
//
// User-interface thread only.

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "display/playback_hold.h"
#include "display/still_source.h"

namespace zeb {

// The page in printer pixels, with the origin at the paper's top-left corner.
struct page_metrics {
    int dpi_x = 0;
    int dpi_y = 0;
    int page_width = 0;
    int page_height = 0;
};

// n/84 inch in printer pixels, rounded to the nearest pixel.
int ReportUnits(int n, int dpi_y);

// Where everything goes; every y is the top of its text line.
struct report_layout {
    QRect picture;  // empty when the page has no room for it
    int text_x = 0;
    int title_y = 0;
    int rule1_y = 0;
    int recording_y = 0;
    int g_sensor_y = 0;
    int speed_y = 0;
    int size_y = 0;  // the lower edge of the picture
    int rule2_y = 0;
    int print_time_y = 0;
};

// The gap between the picture's size line and the second rule, in units, and how far a short
// page may narrow it.
inline constexpr int kReportGap = 200;
inline constexpr int kReportMinGap = 20;

// text_height: the height of the report font's line ("A").
report_layout LayoutReport(const page_metrics& page, int text_height);

// Where a picture of `picture` pixels goes in `box`: as large as fits with its proportions kept,
// centred. Empty when either is empty.
QRect FitPicture(const QRect& box, const QSize& picture);

// The print job's name: the picture's recording date and time as 14 digits, which print dialogs
// also propose as the file name when printing to a file.
QString ReportDocumentName(const still_picture& picture);

struct report_texts {
    QString title;
    QString recording;
    QString g_sensor;
    QString speed;
    QString size;
    QString print_time;
};

inline constexpr int kReportRuleLength = 89;

// The report's lines for `picture` in `locale`, with the labels of the language file.
report_texts ReportTexts(const still_picture& picture, const QString& title,
                         const QDateTime& printTime, const QLocale& locale);

// Draws the report on a painter that is active on a page of `page`.
void PrintPage(QPainter& painter, const page_metrics& page, const QImage& picture,
               const report_texts& texts);

enum class print_outcome {
    not_playing,  // the player has no playback state: nothing happened
    no_picture,
    cancelled,
    no_printer,  // the user was told
    no_driver,   // the user was told
    printed,
};

// The print dialog through the seam, then one page on the chosen printer (high resolution),
// with the print time given (the local time when the command runs).
print_outcome PrintPicture(QWidget* owner, const still_picture& picture,
                           const QDateTime& printTime);

// The PRINT command: pause, print the picture on show, put playback back (playback_hold.h).
print_outcome RunPrintCommand(QWidget* owner, i_playback_control& player, i_still_source& source,
                              const QDateTime& printTime);

}  // namespace zeb
