#include "background_art.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "art_scale.h"
#include "controls/skin_layout.h"
#include "skin_palette.h"

namespace zeb::skingen {
namespace {

QRectF ToRect(const skin::rect_px& r) {
    return QRectF(r.left, r.top, r.width, r.height);
}

// Rounded rectangle whose chosen corners are rounded; the others stay square so that panels
// can meet flush.
QPainterPath RoundedPath(const QRectF& r, qreal radius, bool top, bool bottom) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    if (!top) {
        QPainterPath square;
        square.addRect(r.adjusted(0, 0, 0, -r.height() / 2));
        path = path.united(square);
    }
    if (!bottom) {
        QPainterPath square;
        square.addRect(r.adjusted(0, r.height() / 2, 0, 0));
        path = path.united(square);
    }
    return path.simplified();
}

void PaintTitleBar(QPainter& p) {
    QLinearGradient bar(0, 0, 0, 48);
    bar.setColorAt(0, kTitleTop);
    bar.setColorAt(1, kTitleBottom);
    p.fillRect(QRect(0, 0, 1024, 48), bar);
    p.fillRect(QRect(0, 48, 1024, 1), kEdgeDark);
    p.fillRect(QRect(0, 49, 1024, 1), Grey(46));

    // Product mark: a lens in a rounded square.
    const QRectF mark(20, 13, 22, 22);
    QLinearGradient markFill(mark.topLeft(), mark.bottomRight());
    markFill.setColorAt(0, kAccentLight);
    markFill.setColorAt(1, kAccentDark);
    p.setPen(Qt::NoPen);
    p.setBrush(markFill);
    p.drawRoundedRect(mark, 6, 6);
    p.setBrush(Grey(20));
    p.drawEllipse(mark.center(), 6.5, 6.5);
    p.setBrush(kAccentLight);
    p.drawEllipse(mark.center(), 3.0, 3.0);
    p.setBrush(Grey(255));
    p.drawEllipse(mark.center() + QPointF(-1.2, -1.2), 1.0, 1.0);

    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setPixelSize(17);
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Grey(242));
    p.drawText(QPointF(52, 31), QStringLiteral("ZEB"));
    const qreal zebWidth = QFontMetricsF(bold).horizontalAdvance(QStringLiteral("ZEB "));
    QFont light(QStringLiteral("DejaVu Sans"));
    light.setPixelSize(17);
    p.setFont(light);
    p.setPen(Grey(160));
    p.drawText(QPointF(52 + zebWidth, 31), QStringLiteral("Manager"));
}

// A recessed well: dark inside, a dark outer line and a light lower edge.
void PaintWell(QPainter& p, const QRectF& inner, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(kEdgeDark);
    p.drawRoundedRect(inner.adjusted(-2, -2, 2, 2), 3, 3);
    p.setBrush(Grey(52));
    p.drawRoundedRect(inner.adjusted(-1, -1, 1, 1), 2, 2);
    p.fillRect(inner, fill);
}

void PaintScreenCard(QPainter& p) {
    const QRectF card(17, 54, 656, 630);
    p.setPen(Qt::NoPen);
    p.setBrush(Grey(50));
    p.drawPath(RoundedPath(card.adjusted(-1, -1, 1, 0), 9, true, false));
    p.setBrush(kScreenCard);
    p.drawPath(RoundedPath(card, 8, true, false));

    PaintWell(p, ToRect(skin::kMainVideo), kWell);

    // The chart paints itself; its frame sits just outside it on the readout ground.
    const QRectF chart = ToRect(skin::kChart);
    p.setPen(QPen(Grey(40), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(chart.adjusted(-2.5, -2.5, 2.5, 2.5));

    // Legend of the chart's three series, in the colours of the X, Y and Z read-outs.
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(9);
    small.setBold(true);
    p.setFont(small);
    const QColor series[] = {QColor(255, 255, 255), QColor(255, 27, 38), QColor(0, 126, 0)};
    const char* names[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        const qreal y = 590 + i * 16;
        p.setPen(Qt::NoPen);
        p.setBrush(series[i]);
        p.drawEllipse(QPointF(29.5, y), 2.6, 2.6);
        p.setPen(Grey(130));
        p.drawText(QRectF(34, y - 6, 12, 12), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(names[i]));
    }

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Grey(120));
    p.drawText(QRectF(23, 669, 52, 13), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("G"));
}

void PaintDeck(QPainter& p) {
    // The console runs the full width under the screen card; its top edge catches the light
    // where the position slider does not cover it.
    p.fillRect(QRect(0, 684, 673, 84), kDeck);
    p.fillRect(QRect(0, 684, 49, 1), Grey(54));
    p.fillRect(QRect(669, 684, 4, 1), Grey(54));

    // Transport bay behind the play controls.
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF bay(218.5, 710.5, 240, 38);
    p.setPen(QPen(Grey(30), 1));
    p.setBrush(kBay);
    p.drawRoundedRect(bay, 19, 19);
    p.setPen(QPen(Grey(52), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(bay.adjusted(0, 1, 0, 1), 19, 19);
    p.setPen(QPen(Grey(30), 1));
    p.drawRoundedRect(bay, 19, 19);

    // Divider between transport and tools.
    p.fillRect(QRect(466, 714, 1, 30), Grey(32));
    p.fillRect(QRect(467, 714, 1, 30), Grey(54));

    // Speed mark (a gauge) and volume mark (a speaker) left of their sliders.
    p.setPen(QPen(Grey(150), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(28, 714, 14, 14), 0 * 16, 180 * 16);
    p.drawLine(QPointF(35, 721), QPointF(39, 717));
    p.setPen(Qt::NoPen);
    p.setBrush(Grey(150));
    QPainterPath speaker;
    speaker.moveTo(28, 740);
    speaker.lineTo(31, 740);
    speaker.lineTo(35, 736.5);
    speaker.lineTo(35, 747.5);
    speaker.lineTo(31, 744);
    speaker.lineTo(28, 744);
    speaker.closeSubpath();
    p.drawPath(speaker);
    p.setPen(QPen(Grey(150), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(33, 738, 7, 8), -60 * 16, 120 * 16);
    p.drawArc(QRectF(33, 735.5, 11, 13), -55 * 16, 110 * 16);

    // Ticks of the five play speeds under the speed slider.
    p.setPen(Qt::NoPen);
    p.setBrush(Grey(78));
    for (int value = 0; value <= 40; value += 10) {
        const int x = 49 + (152 * value) / 40 + 2;
        p.drawRect(QRectF(x, 728, 1, 3));
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}

void PaintSidebar(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    // Title row, caption header and list stack into one card, lighter downwards; an accent
    // line marks where the list begins.
    p.setPen(Qt::NoPen);
    p.setBrush(Grey(50));
    p.drawPath(RoundedPath(QRectF(674, 51, 330, 26), 5, true, false));
    p.setBrush(kTitleRow);
    p.drawPath(RoundedPath(QRectF(675, 52, 328, 25), 4, true, false));
    p.setBrush(kHeader);
    p.drawRect(QRectF(675, 77, 328, 22));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(675, 97, 328, 1), kAccent);
    p.fillRect(ToRect(skin::kRecordList), kListGround);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(kListGround);
    p.drawPath(RoundedPath(QRectF(675, 236, 328, 10), 4, false, true));

    // Preview and map well: an empty panel. The map is hidden until a recording with a position
    // plays, so nothing here may look like a map that failed to load.
    const QRectF well = ToRect(skin::kPreviewArea);
    PaintWell(p, well, kWell);
    p.setRenderHint(QPainter::Antialiasing, false);
}

void PaintStatusStrip(QPainter& p) {
    p.fillRect(QRect(673, 749, 351, 19), kDeck);
    p.fillRect(QRect(673, 749, 351, 1), Grey(52));
}

}  // namespace

QImage PaintBackground(int scale) {
    QImage image = NewArt(skin::kBackgroundWidth, skin::kBackgroundHeight, scale);
    image.fill(kBody);
    QPainter p(&image);
    PaintTitleBar(p);
    PaintScreenCard(p);
    PaintDeck(p);
    PaintSidebar(p);
    PaintStatusStrip(p);
    // Window edge: the frame has no decoration of its own.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The bottom row stays free: the latitude and longitude labels reach the bottom edge.
    p.fillRect(QRect(0, 0, 1024, 1), Grey(62));
    p.fillRect(QRect(0, 0, 1, 768), Grey(62));
    p.fillRect(QRect(1023, 0, 1, 768), Grey(62));
    return image;
}

}  // namespace zeb::skingen
