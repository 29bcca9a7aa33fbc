#pragma once
// Draws overlay items as outlined text: black at the nine points around the item's position,
// then white on top. The overlay font is 14-pixel bold "MS Sans Serif" where the system has it,
// else the nearest bold sans-serif font, drawn without anti-aliasing (crisp like that bitmap
// font, and the outline stays a clean one-pixel border).
//
// Each distinct text is drawn once into a small transparent image and reused; a picture's
// overlay is then a dozen image copies instead of over a hundred text draws.
//
// Thread contract: an instance is used by one thread at a time (the video window's lock). Qt
// draws text onto images from any thread.

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>
#include <vector>

#include "display/overlay_text.h"

namespace zeb {

class overlay_painter {
  public:
    overlay_painter();

    static QFont OverlayFont();

    // The outlined text with the top-left corner of its text cell at (x, y), drawn directly.
    static void DrawOutlinedText(QPainter& painter, const QFont& font, const QString& text, int x,
                                 int y);

    // Draws the items moved by (dx, dy).
    void Draw(QPainter& painter, const std::vector<overlay_item>& items, int dx = 0, int dy = 0);

    const QFont& font() const { return m_font; }

  private:
    struct sprite {
        QImage image;   // ARGB32 premultiplied; transparent outside the outlined text
        QPoint offset;  // of the image's top-left corner from the text cell's top-left corner
    };
    const sprite& SpriteFor(const QString& text);

    static constexpr int kMaxSprites = 512;  // G values alone have 256 texts per axis
    QFont m_font;
    QHash<QString, sprite> m_sprites;
};

}  // namespace zeb
