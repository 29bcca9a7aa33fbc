#pragma once
// Colours of the skin. The label grounds are exact: labels and the record list paint these
// colours themselves and must not show as boxes on the background.

#include <QColor>

#include "controls/skin_layout.h"

namespace zeb::skingen {

inline QColor Grey(int level) {
    return QColor(level, level, level);
}

inline const QColor kAccent(38, 158, 245);
inline const QColor kAccentLight(120, 198, 255);
inline const QColor kAccentDark(18, 110, 190);
inline const QColor kDanger(214, 52, 52);

inline const QColor kBody = Grey(30);
inline const QColor kTitleTop = Grey(40);
inline const QColor kTitleBottom = Grey(24);
inline const QColor kScreenCard = Grey(skin::kReadoutGround);
inline const QColor kDeck = Grey(skin::kDeckGround);
inline const QColor kListGround = Grey(skin::kListGround);
inline const QColor kWell = Grey(8);
inline const QColor kEdge = Grey(58);
inline const QColor kEdgeDark = Grey(16);
inline const QColor kTitleRow = Grey(36);
inline const QColor kHeader = Grey(47);
inline const QColor kBay = Grey(34);

inline const QColor kGlyph = Grey(212);
inline const QColor kGlyphHover = Grey(255);
inline const QColor kGlyphDisabled = Grey(92);

}  // namespace zeb::skingen
