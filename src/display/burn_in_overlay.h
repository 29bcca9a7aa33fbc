#pragma once
// The video window's telemetry overlay burnt into the pictures of a clip export: the items of
// BuildOverlayItems drawn by overlay_painter at the picture's own pixels, where the window draws
// them over a picture shown at its own size (and where its stills have them). Needs Qt Gui only;
// a QGuiApplication must exist while it draws (fonts).
// Thread contract: like overlay_painter, used by one thread at a time (the export's).

#include <QImage>
#include <QLocale>
#include <QString>

#include "display/overlay_painter.h"
#include "display/overlay_text.h"
#include "export/picture_overlay.h"

namespace zeb {

// The texts the overlay is drawn with, chosen once for an export: the locale's date and time
// pictures (widened as the video window widens them) and the two position labels.
struct burn_in_texts {
    QLocale locale;
    QString date_picture;
    QString time_picture;
    QString latitude_label = QStringLiteral("Latitude");
    QString longitude_label = QStringLiteral("Longitude");
};

// The system locale's pictures as the video window shows them, with the default labels (a
// caller with the language file puts its LATITUDE and LONGITUDE texts in).
burn_in_texts SystemBurnInTexts();

class burn_in_overlay : public exporting::picture_overlay {
  public:
    explicit burn_in_overlay(burn_in_texts texts = SystemBurnInTexts());

    int band_rows(int width, int height) override;
    void draw(const exporting::rgb32_picture& band,
              const exporting::frame_telemetry& telemetry) override;

    // What the overlay shows of one frame, as the video window takes it from a picture.
    overlay_values ValuesOf(const exporting::frame_telemetry& telemetry);
    // Draws the overlay of one frame onto an RGB32 image, as draw() does onto a band.
    void DrawOn(QImage& image, const exporting::frame_telemetry& telemetry);

  private:
    burn_in_texts m_texts;
    overlay_painter m_painter;
    // The date and time texts of the last date-time drawn: a clip's frames share a few.
    calendar_time m_textTime{};
    bool m_textValid = false;
    QString m_dateText, m_timeText;
    int m_bandRows = -1;
};

}  // namespace zeb
