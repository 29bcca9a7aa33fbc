#pragma once
// Every numbered image of the skin, painted and kept by number.

#include <QImage>
#include <QString>
#include <map>

namespace zeb::skingen {

using image_map = std::map<int, QImage>;

// Paints the background, every button state, every slider channel and thumb and the idle
// picture.
image_map PaintSkinSet();

// Writes each image as <dir>/<number>.jpg; false on the first image that cannot be written.
bool WriteSkinSet(const image_map& images, const QString& dir, QString* error);

// Reads <dir>/<number>.jpg for every number the skin uses; missing files are left out.
image_map ReadSkinSet(const QString& dir);

}  // namespace zeb::skingen
