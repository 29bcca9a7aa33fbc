#pragma once
// Every numbered image of the skin, painted and kept by number.

#include <QImage>
#include <QString>
#include <map>

namespace zeb::skingen {

using image_map = std::map<int, QImage>;

// The scales the skin is written at: the 1x set and the twice-size set for dense screens.
inline constexpr int kSkinScales[] = {1, 2};

// Paints the background, every button state, every slider channel and thumb and the idle
// picture, at `scale` device pixels per layout pixel.
image_map PaintSkinSet(int scale);

// "<number>.jpg" at scale 1, "<number>@<scale>x.jpg" otherwise: the names the program loads.
QString SkinFileName(int number, int scale);

// Writes each image as <dir>/SkinFileName(number, scale); false on the first image that
// cannot be written.
bool WriteSkinSet(const image_map& images, int scale, const QString& dir, QString* error);

// Reads <dir>/<number>.jpg for every number the skin uses; missing files are left out.
image_map ReadSkinSet(const QString& dir);

}  // namespace zeb::skingen
