#pragma once
// Dialog templates give their sizes in dialog units of their font ("MS Shell Dlg" 8, whose base
// units are 6 x 13 pixels at 96 dpi: a horizontal unit is a quarter of the average character
// width, a vertical unit an eighth of its height).

#include <QRect>
#include <QSize>

namespace zeb {

inline constexpr int DluToPixelsX(int dlu) {
    return (dlu * 6 + 2) / 4;
}
inline constexpr int DluToPixelsY(int dlu) {
    return (dlu * 13 + 4) / 8;
}

inline QSize DluSize(int width, int height) {
    return {DluToPixelsX(width), DluToPixelsY(height)};
}

inline QRect DluRect(int x, int y, int width, int height) {
    return {DluToPixelsX(x), DluToPixelsY(y), DluToPixelsX(width), DluToPixelsY(height)};
}

}  // namespace zeb
