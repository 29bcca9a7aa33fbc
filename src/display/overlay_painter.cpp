/*
 * Turns overlay texts into outlined images and copies those onto the pictures. Draw walks the
 * items and asks SpriteFor for each non-empty text; on a miss DrawOutlinedText paints a new image,
 * on a hit the stored one is reused. The font is set once by the constructor, so the text alone is
 * enough as the key.
 */
#include "display/overlay_painter.h"

#include <QFontMetrics>
#include <QStringList>

namespace zeb {

overlay_painter::overlay_painter() : m_font(OverlayFont()) {}

QFont overlay_painter::OverlayFont() {
    QFont font;
    // The first family the system has is used; without any of them the style hint picks the
    // system's own bold sans-serif.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Helvetica")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(14);
    font.setWeight(QFont::Bold);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void overlay_painter::DrawOutlinedText(QPainter& painter, const QFont& font, const QString& text,
                                       int x, int y) {
    painter.save();
    painter.setFont(font);
    // QPainter places text by its baseline, so the ascent turns the cell's top into one.
    const int baseline = y + QFontMetrics(font).ascent();
    painter.setPen(QColor(0, 0, 0));
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            painter.drawText(x + i, baseline + j, text);
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(x, baseline, text);
    painter.restore();
}

const overlay_painter::sprite& overlay_painter::SpriteFor(const QString& text) {
    const auto found = m_sprites.constFind(text);
    if (found != m_sprites.constEnd())
        return *found;
    // A full cache is emptied whole, and only on a miss. Clearing or inserting ends references
    // handed out earlier, so Draw uses each sprite before asking for the next.
    if (m_sprites.size() >= kMaxSprites)
        m_sprites.clear();
    const QFontMetrics metrics(m_font);
    // Cell and ink relative to the cell's top-left corner, with one pixel of outline around.
    QRect area(0, 0, metrics.horizontalAdvance(text), metrics.height());
    area |= metrics.boundingRect(text).translated(0, metrics.ascent());
    // Leaves room for the outline, which the image edge would otherwise cut off. An area starting
    // at (0, 0) gives offset (-2, -2): the text is painted at (2, 2) in the image, and Draw adds
    // the -2 back.
    area.adjust(-2, -2, 2, 2);
    sprite s;
    s.offset = area.topLeft();
    s.image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    s.image.fill(Qt::transparent);
    {
        QPainter p(&s.image);
        DrawOutlinedText(p, m_font, text, -area.left(), -area.top());
    }
    return *m_sprites.insert(text, s);
}

void overlay_painter::Draw(QPainter& painter, const std::vector<overlay_item>& items, int dx,
                           int dy) {
    for (const overlay_item& item : items) {
        if (item.text.isEmpty())
            continue;
        const sprite& s = SpriteFor(item.text);
        painter.drawImage(item.x + dx + s.offset.x(), item.y + dy + s.offset.y(), s.image);
    }
}

}  // namespace zeb
