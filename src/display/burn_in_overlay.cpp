/*
 * Draws one frame's telemetry into a picture whose pixels belong to the caller. Both drawing calls
 * go through ValuesOf, which formats the texts and converts the raw g values, and then through
 * BuildOverlayItems to the shared painter. The object remembers the last formatted date-time and
 * the measured band height, so it is changed even by calls that only ask for values or rows.
 */
#include "display/burn_in_overlay.h"

#include <QDate>
#include <QFontMetrics>
#include <QPainter>
#include <QTime>
#include <algorithm>

#include "platform/date_time_format.h"
#include "platform/locale.h"
#include "recfile/telemetry_units.h"

namespace zeb {

burn_in_texts SystemBurnInTexts() {
    burn_in_texts t;
    t.locale = SystemDefaultLocale();
    t.date_picture = WidenYears(ShortDatePicture(t.locale) + QStringLiteral(" ddd"));
    t.time_picture = WidenHours(TimePicture(t.locale));
    return t;
}

burn_in_overlay::burn_in_overlay(burn_in_texts texts) : m_texts(std::move(texts)) {}

overlay_values burn_in_overlay::ValuesOf(const exporting::frame_telemetry& t) {
    const calendar_time& d = t.date_time;
    // Formatting is repeated only when the date-time differs from the last one; m_textValid forces
    // it on the first call, when m_textTime holds no real time yet.
    if (!m_textValid || !(d == m_textTime)) {
        m_dateText =
            FormatDate(m_texts.date_picture, QDate(d.year, d.month, d.day), m_texts.locale);
        m_timeText =
            FormatTime(m_texts.time_picture, QTime(d.hour, d.minute, d.second), m_texts.locale);
        m_textTime = d;
        m_textValid = true;
    }
    overlay_values v;
    v.date_text = m_dateText;
    v.time_text = m_timeText;
    v.latitude_label = m_texts.latitude_label;
    v.longitude_label = m_texts.longitude_label;
    v.latitude = t.latitude;
    v.longitude = t.longitude;
    v.g_x = GRawToMilliG(t.g_x);
    v.g_y = GRawToMilliG(t.g_y);
    v.g_z = GRawToMilliG(t.g_z);
    v.speed = t.speed;
    return v;
}

int burn_in_overlay::band_rows(int, int height) {
    if (m_bandRows < 0) {
        // The lowest item (the second position line) and its outline, with room for any glyph.
        exporting::frame_telemetry all;
        all.latitude = 37.5;
        all.longitude = 127.0;
        all.speed = 10;
        int lowest = 0;
        for (const overlay_item& item : BuildOverlayItems(ValuesOf(all))) {
            lowest = std::max(lowest, item.y);
        }
        // Measured once, since the items depend on the values and not on the picture's size. With
        // a lowest y of 100 and a font height of 16 this gives 132 rows, which the return cuts to
        // 120 for a picture 120 rows high.
        m_bandRows = lowest + 2 * QFontMetrics(m_painter.font()).height();
    }
    return std::min(m_bandRows, height);
}

void burn_in_overlay::DrawOn(QImage& image, const exporting::frame_telemetry& telemetry) {
    QPainter painter(&image);
    m_painter.Draw(painter, BuildOverlayItems(ValuesOf(telemetry)));
}

void burn_in_overlay::draw(const exporting::rgb32_picture& band,
                           const exporting::frame_telemetry& telemetry) {
    // This QImage wraps the band's memory without copying it, so the painting lands directly in
    // the caller's pixels.
    QImage image(band.pixels, band.width, band.height, band.stride, QImage::Format_RGB32);
    DrawOn(image, telemetry);
}

}  // namespace zeb
