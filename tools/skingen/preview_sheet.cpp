/*
 * Composes two check pictures from a finished skin set. The window preview copies the background,
 * then lays the idle picture, the buttons, the sliders, sample labels and a few list rows over it,
 * in that order. The button sheet puts each button on its own row with its four states side by
 * side. Both fetch their images by number through Get, so an image absent from the set leaves a
 * gap instead of stopping the preview.
 */
#include "preview_sheet.h"

#include <QFont>
#include <QPainter>

#include "controls/skin_layout.h"
#include "skin_palette.h"

namespace zeb::skingen {
namespace {

// A number that is not in the map gives a null image, which QPainter draws as nothing.
QImage Get(const image_map& images, int number) {
    auto it = images.find(number);
    return it == images.end() ? QImage() : it->second;
}

struct sample_label {
    skin::rect_px rect;
    int pixel_size;
    bool bold;
    QColor colour;
    int ground;  // grey level, or -1 for a clear label
    const char* text;
};

// Text is cut at the label's rectangle. A negative ground skips the fill, so the picture
// underneath stays visible around the letters.
void DrawLabel(QPainter& p, const sample_label& l) {
    const QRect r(l.rect.left, l.rect.top, l.rect.width, l.rect.height);
    if (l.ground >= 0)
        p.fillRect(r, Grey(l.ground));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(l.pixel_size);
    font.setBold(l.bold);
    p.setFont(font);
    p.setPen(l.colour);
    p.drawText(r, Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(l.text));
}

// Expects a fraction from 0 to 1. The thumb travels over the width less its own, so it stays
// inside the slider at both ends. With a slider 110 wide and a thumb 10 wide, 0.5 gives a centre
// of 50 + 5 = 55: the filled channel covers the first 55 pixels and the thumb starts at 50, hiding
// the seam.
void DrawSlider(QPainter& p, const image_map& images, const skin::slider_skin& s, double fraction,
                bool dragging) {
    const QImage channel = Get(images, s.channel);
    const QImage active = Get(images, s.channel_active);
    const int usable = s.rect.width - skin::kThumbWidth;
    const int centre = static_cast<int>(usable * fraction) + skin::kThumbWidth / 2;
    p.drawImage(s.rect.left, s.rect.top, channel);
    p.drawImage(QPoint(s.rect.left, s.rect.top), active, QRect(0, 0, centre, s.rect.height));
    p.drawImage(s.rect.left + centre - skin::kThumbWidth / 2, s.rect.top,
                Get(images, dragging ? s.thumb_active : s.thumb));
}

}  // namespace

QImage ComposeWindowPreview(const image_map& images) {
    QImage window = Get(images, skin::kBackgroundImage).copy();
    QPainter p(&window);
    const QImage idle = Get(images, skin::kIdleImage);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The large video area shows the idle picture stretched to 640 x 480, which is why smooth
    // scaling is on; the small one below takes it at its own size.
    p.drawImage(QRect(25, 60, 640, 480), idle);
    p.drawImage(QPoint(679, 252), idle);

    // A playing file: transport enabled, PLAY under the mouse, PAUSE held down.
    for (const auto& b : skin::kButtons) {
        int number = b.normal;
        if (b.id == skin::IDC_PLAY)
            number = b.hover;
        if (b.id == skin::IDC_PAUSE)
            number = b.pressed;
        if (b.id == skin::IDC_FIRST)
            number = b.disabled;
        if (b.id == skin::IDC_PRINT)
            number = b.hover;
        p.drawImage(b.rect.left, b.rect.top, Get(images, number));
    }
    DrawSlider(p, images, skin::kSliders[0], 0.38, true);
    DrawSlider(p, images, skin::kSliders[1], 0.5, false);
    DrawSlider(p, images, skin::kSliders[2], 0.5, false);

    const QColor white(255, 255, 255);
    const QColor red(255, 27, 38);
    const QColor green(0, 126, 0);
    const QColor soft(225, 225, 225);
    // The order matters where rectangles overlap: the first label spans 80 to 130 and its value
    // starts at 98, so the value's ground paints over the empty right part of the first. Swapped,
    // the value would be wiped out.
    const sample_label labels[] = {
        {{80, 669, 50, 12}, 12, false, white, 25, "X : "},
        {{98, 669, 50, 12}, 11, false, white, 25, "-125"},
        {{180, 669, 50, 12}, 12, false, red, 25, "Y : "},
        {{198, 669, 50, 12}, 11, false, red, 25, "31"},
        {{280, 669, 50, 12}, 12, false, green, 25, "Z : "},
        {{298, 669, 50, 12}, 11, false, green, 25, "1000"},
        {{370, 669, 45, 12}, 12, true, white, 25, "62.9"},
        {{420, 669, 45, 12}, 12, false, red, 25, "km/h"},
        {{450, 669, 45, 12}, 12, true, white, 25, "39.1"},
        {{500, 669, 45, 12}, 12, false, red, 25, "m/h"},
        {{580, 669, 30, 12}, 12, true, QColor(55, 155, 55), 25, "0"},
        {{615, 669, 60, 20}, 10, true, white, -1, "GPS"},
        {{260, 699, 50, 10}, 11, false, soft, 43, "00:01:27"},
        {{680, 753, 120, 20}, 11, false, soft, 43, "Latitude : 37.5665"},
        {{800, 753, 130, 20}, 11, false, soft, 43, "Longitude : 126.9780"},
        {{676, 56, 100, 20}, 12, true, white, -1, "File List"},
        {{698, 80, 84, 20}, 12, true, white, -1, "Date"},
        {{787, 80, 95, 20}, 12, true, white, -1, "Time"},
        {{885, 80, 105, 20}, 12, true, white, -1, "Description"},
        {{930, 753, 91, 20}, 10, true, white, -1, "Ver. 1. 4. 8. 1"},
    };
    for (const auto& l : labels)
        DrawLabel(p, l);

    // Tick-all box and a few list rows in the list's own colours.
    p.fillRect(QRect(681, 80, 13, 13), Grey(250));
    p.setPen(Grey(120));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so 12 x 12 here
    // frames the 13 x 13 fill exactly.
    p.drawRect(QRect(681, 80, 12, 12));
    const char* rows[] = {"2026-12-20   21:04:11   Normal", "2026-12-20   21:06:11   Event",
                          "2026-12-20   21:08:11   Normal"};
    QFont listFont(QStringLiteral("Liberation Sans"));
    listFont.setPixelSize(12);
    p.setFont(listFont);
    for (int i = 0; i < 3; ++i) {
        // Rows are 17 high with no gap, so their tops are 99, 116 and 133. A 13-pixel box set 2
        // down leaves 2 below it, and the text starts at 699, clear of the box that ends at 694.
        // The middle row is shown selected.
        const QRect row(675, 99 + i * 17, 328, 17);
        if (i == 1)
            p.fillRect(row, QColor(51, 153, 255));
        p.fillRect(QRect(681, row.top() + 2, 13, 13), Grey(250));
        p.setPen(i == 1 ? white : Grey(162));
        p.drawText(row.adjusted(24, 0, 0, 0), Qt::AlignVCenter, QString::fromUtf8(rows[i]));
    }
    return window;
}

QImage ComposeButtonSheet(const image_map& images) {
    constexpr int kZoom = 3;
    constexpr int kCell = 54;  // wider than the widest button
    constexpr int kRow = 40;   // taller than the tallest button
    // Four columns and one row per button, with a margin of 10 on each side: the width is 4 * 54 *
    // 3 + 20 = 668. A button larger than a cell would run into its neighbour.
    QImage sheet(4 * kCell * kZoom + 20,
                 static_cast<int>(skin::kButtons.size()) * kRow * kZoom + 20, QImage::Format_RGB32);
    sheet.fill(Grey(90));
    QPainter p(&sheet);
    int y = 10;
    for (const auto& b : skin::kButtons) {
        const int states[] = {b.normal, b.hover, b.disabled, b.pressed};
        for (int s = 0; s < 4; ++s) {
            const QImage img = Get(images, states[s]);
            // Smooth scaling stays off here, so each image pixel becomes a plain 3 x 3 block and
            // single-pixel faults can be seen.
            p.drawImage(QRect(10 + s * kCell * kZoom, y, img.width() * kZoom, img.height() * kZoom),
                        img);
        }
        y += kRow * kZoom;
    }
    return sheet;
}

}  // namespace zeb::skingen
