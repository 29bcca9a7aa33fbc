/*
 * Prints one picture with its recorded values on a single page. RunPrintCommand holds playback and
 * takes the still; PrintPicture asks for the printer, opens the job and reads the page's size and
 * resolution; ReportTexts prepares the lines and PrintPage draws them. LayoutReport and FitPicture
 * only calculate, from the metrics passed in, so positions follow the printer chosen in the
 * dialog.
 */
#include "display/print_report.h"

#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPrinter>
#include <algorithm>

#include "display/still_file_name.h"
#include "lang/lang_string.h"
#include "platform/date_time_format.h"
#include "platform/dialogs.h"
#include "platform/locale.h"
#include "recfile/telemetry_units.h"

namespace zeb {

namespace {

QString Lang(const char* key, const char* defaultText) {
    return GetLangString(QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

QString DateText(const calendar_time& t, const QLocale& locale) {
    const QString picture = WidenYears(ShortDatePicture(locale) + QStringLiteral(" ddd"));
    return FormatDate(picture, QDate(t.year, t.month, t.day), locale);
}

QString TimeText(const calendar_time& t, const QLocale& locale) {
    return FormatTime(WidenHours(TimePicture(locale)), QTime(t.hour, t.minute, t.second), locale);
}

// Brings the print time into the type the recording time has, so both lines go through the same
// DateText and TimeText.
calendar_time CalendarOf(const QDateTime& when) {
    calendar_time t;
    t.year = uint16_t(when.date().year());
    t.month = uint16_t(when.date().month());
    t.day = uint16_t(when.date().day());
    t.hour = uint16_t(when.time().hour());
    t.minute = uint16_t(when.time().minute());
    t.second = uint16_t(when.time().second());
    return t;
}

QFont ReportFont(int dpi_y) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    // QFont accepts only pixel sizes above zero, so a very low resolution still gets 1. At 600 dpi
    // the size is 71 pixels.
    font.setPixelSize(std::max(1, ReportUnits(10, dpi_y)));
    font.setWeight(QFont::Normal);
    return font;
}

// Takes the top of the line, as report_layout stores it, while drawText wants the baseline.
void DrawLine(QPainter& painter, int x, int top, const QString& text) {
    painter.drawText(x, top + painter.fontMetrics().ascent(), text);
}

QString Caption() {
    return Lang("MESSAGE_TITLE", "ZEB Manager");
}

}  // namespace

int ReportUnits(int n, int dpi_y) {
    const int64_t product = int64_t(n) * dpi_y;
    // Adding half the divisor, with the product's sign, rounds to nearest, since integer division
    // truncates toward zero. 120 units at 600 dpi: (72000 + 42) / 84 = 857.
    const int64_t rounded = product >= 0 ? (product + 42) / 84 : (product - 42) / 84;
    return int(rounded);
}

// Works in whole printer pixels. For 4960 x 7016 at 600 dpi with 80-pixel lines the box is 3460 x
// 2595 and the gap takes its full 1429. Turned to 7016 x 4960, room is 2620, so the box shrinks to
// 3302 x 2477 with the minimum gap of 143, and the last line ends at 4360, one inch above the
// paper's edge.
report_layout LayoutReport(const page_metrics& page, int text_height) {
    const int dx = page.dpi_x;
    const int dy = page.dpi_y;
    const auto u = [dy](int n) { return ReportUnits(n, dy); };
    report_layout l;
    l.text_x = dx + 50;
    const int picture_top = dy + u(120);
    int width = page.page_width - 2 * dx - dx / 2;
    int height = 3 * width / 4;
    // Below the picture: the size line, a gap, the rule and the print time, then the one-inch
    // margin at the foot of the page. A page too short for all of it (landscape) narrows the gap
    // first, down to kReportMinGap units, and only then the picture.
    const int rest = text_height + u(6) + text_height + text_height;
    const int room = page.page_height - dy - picture_top - rest;
    const int min_gap = u(kReportMinGap);
    if (height > room - min_gap) {
        height = std::max(room - min_gap, 0);
        width = 4 * height / 3;
    }
    // Without room the box is empty but keeps its top, so the lines below still get positions.
    if (width <= 0 || height <= 0)
        width = height = 0;
    // The lower bound also covers a negative remainder on a very short page; the lines then run
    // past the foot margin.
    const int gap = std::clamp(room - height, min_gap, u(kReportGap));
    l.picture = QRect(dx, picture_top, width, height);
    l.title_y = dy;
    l.rule1_y = dy + text_height + u(1);
    l.recording_y = l.rule1_y + u(10) + text_height;
    l.g_sensor_y = l.recording_y + u(4) + text_height;
    l.speed_y = l.g_sensor_y + u(4) + text_height;
    l.size_y = picture_top + height;
    l.rule2_y = l.size_y + gap + text_height;
    l.print_time_y = l.rule2_y + u(6) + text_height;
    return l;
}

QRect FitPicture(const QRect& box, const QSize& picture) {
    if (box.isEmpty() || picture.isEmpty())
        return QRect();
    // The larger picture side that fits, in 64-bit: boxes and pictures may both be large.
    const int64_t bw = box.width(), bh = box.height();
    const int64_t pw = picture.width(), ph = picture.height();
    int64_t w = bw, h = bh;
    // Cross-multiplying compares the proportions without division. A 1280 x 720 picture in a 3460
    // x 2595 box is the wider one: it keeps width 3460, gets height 1946 and starts 324 pixels
    // below the box's top. The minimum of 1 keeps an extremely thin picture from vanishing.
    if (pw * bh > ph * bw)
        h = std::max<int64_t>(1, (ph * bw + pw / 2) / pw);
    else
        w = std::max<int64_t>(1, (pw * bh + ph / 2) / ph);
    return QRect(box.left() + int((bw - w) / 2), box.top() + int((bh - h) / 2), int(w), int(h));
}

QString ReportDocumentName(const still_picture& picture) {
    return StillTimeStamp(picture.time);
}

report_texts ReportTexts(const still_picture& picture, const QString& title,
                         const QDateTime& printTime, const QLocale& locale) {
    report_texts t;
    t.title = title;
    // The two-argument form of arg fills both places in one pass, so a percent sign in the date
    // text is not taken for a marker.
    t.recording = Lang("PRINT_RECORDING_DATE", "- Recording Date") +
                  QStringLiteral(" : %1 %2")
                      .arg(DateText(picture.time, locale), TimeText(picture.time, locale));
    t.g_sensor =
        Lang("PRINT_G_SENSOR", "- G-Sensor") +
        QString::asprintf(" : X=%1.1f   Y=%1.1f   Z=%1.1f", double(GRawToMilliG(picture.g_x)),
                          double(GRawToMilliG(picture.g_y)), double(GRawToMilliG(picture.g_z)));
    const double knots = WholeKnots(picture.speed_knots);
    t.speed = Lang("PRINT_GPS_SPEED", "- GPS Speed") +
              QString::asprintf(" : %1.1fkm/h, %1.1fm/h", KnotsToKmh(knots), KnotsToMph(knots));
    // The pixel size of the image itself, not the size it has on paper.
    t.size = QString::asprintf("%d x %d PIXEL", picture.image.width(), picture.image.height());
    const calendar_time printed = CalendarOf(printTime);
    t.print_time =
        QStringLiteral("%1  %2").arg(DateText(printed, locale), TimeText(printed, locale));
    return t;
}

void PrintPage(QPainter& painter, const page_metrics& page, const QImage& picture,
               const report_texts& texts) {
    painter.save();
    // The font must be set before the layout, which needs its line height as measured on this
    // painter's device.
    painter.setFont(ReportFont(page.dpi_y));
    painter.setPen(Qt::black);
    const report_layout l = LayoutReport(page, painter.fontMetrics().height());
    const QRect target = FitPicture(l.picture, picture.size());
    // A null picture has an empty size and so an empty target; the text lines are printed all the
    // same.
    if (!picture.isNull() && !target.isEmpty()) {
        // The whole picture in its own proportions; the device scales it smoothly.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, picture);
    }
    const QString rule(kReportRuleLength, u'_');
    DrawLine(painter, l.text_x, l.title_y, texts.title);
    DrawLine(painter, l.text_x, l.rule1_y, rule);
    DrawLine(painter, l.text_x, l.recording_y, texts.recording);
    DrawLine(painter, l.text_x, l.g_sensor_y, texts.g_sensor);
    DrawLine(painter, l.text_x, l.speed_y, texts.speed);
    // Placed under the box, not under the fitted picture, so a wide picture leaves blank space
    // above this line.
    DrawLine(painter, l.text_x, l.size_y, texts.size);
    DrawLine(painter, l.text_x, l.rule2_y, rule);
    DrawLine(painter, l.text_x, l.print_time_y, texts.print_time);
    painter.restore();
}

print_outcome PrintPicture(QWidget* owner, const still_picture& picture,
                           const QDateTime& printTime) {
    // Checked first, so that no dialog opens when there is nothing to print.
    if (picture.image.isNull())
        return print_outcome::no_picture;
    const QString title = Lang("PRINT_TITLE", "Manager Print Service");
    QPrinter printer(QPrinter::HighResolution);
    // Positions are measured from the paper's corner, so the page is the same on every printer.
    printer.setFullPage(true);
    // The job's name, and the name a print-to-file dialog proposes: a safe file name.
    printer.setDocName(ReportDocumentName(picture));
    printer.setFromTo(1, 1);
    if (!Dialogs().AskPrinter(owner, printer))
        return print_outcome::cancelled;
    if (!printer.isValid()) {
        Dialogs().ShowMessageBox(owner, QStringLiteral("Cannot obtain Printer DC"), Caption(),
                                 MB_ICONWARNING);
        return print_outcome::no_printer;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        Dialogs().ShowMessageBox(owner, QStringLiteral("Can't find Printer's driver"), Caption(),
                                 MB_OK);
        return print_outcome::no_driver;
    }
    // Read only after the dialog, which may have changed the printer, paper or orientation. The
    // full paper rectangle matches the full-page origin set above.
    page_metrics page;
    page.dpi_x = printer.logicalDpiX();
    page.dpi_y = printer.logicalDpiY();
    const QRect paper = printer.pageLayout().fullRectPixels(printer.resolution());
    page.page_width = paper.width();
    page.page_height = paper.height();
    PrintPage(painter, page, picture.image,
              ReportTexts(picture, title, printTime, SystemDefaultLocale()));
    // Finishes the job while the printer object still exists, before success is reported.
    painter.end();
    return print_outcome::printed;
}

print_outcome RunPrintCommand(QWidget* owner, i_playback_control& player, i_still_source& source,
                              const QDateTime& printTime) {
    // Must be a named local: it pauses here and resumes when the function returns, after the
    // dialog and the printing. A temporary would resume at once, before TakeStill copies the
    // picture.
    const playback_hold hold(player);
    if (!hold.active())
        return print_outcome::not_playing;
    return PrintPicture(owner, source.TakeStill(), printTime);
}

}  // namespace zeb
