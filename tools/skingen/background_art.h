#pragma once
// The 1024 x 768 main-window background: title bar, the screen card with the video well, the
// chart and readout grounds, the control deck, the record-list sidebar and the status strip.

#include <QImage>

namespace zeb::skingen {

// At `scale` device pixels per layout pixel (1 or 2).
QImage PaintBackground(int scale);

}  // namespace zeb::skingen
