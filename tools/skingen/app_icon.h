#pragma once
// The program's icon: a camera lens on a dark tile with a recording dot. One set of shapes is
// painted as PNGs of any size and written as SVG, so every size shows the same picture.

#include <QImage>
#include <QString>

namespace zeb::skingen {

// The icon at size x size pixels, with a transparent surround.
QImage PaintAppIcon(int size);
// The same icon as an SVG document (a 256 x 256 view box).
QString AppIconSvg();
// Writes DIR/hicolor/NxN/apps/NAME.png for the usual sizes and
// DIR/hicolor/scalable/apps/NAME.svg; false with *error set on the first failure.
bool WriteAppIcons(const QString& dir, const QString& name, QString* error);

}  // namespace zeb::skingen
