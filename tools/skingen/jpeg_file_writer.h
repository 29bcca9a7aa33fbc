#pragma once
// Writes an image as a baseline JPEG with full-resolution colour (4:4:4): the skin's glyphs
// are a few pixels wide, and halved chroma would smear their coloured edges into the panel.

#include <QImage>
#include <QString>

namespace zeb::skingen {

bool WriteJpegFile(const QImage& image, const QString& path, int quality, QString* error);

}  // namespace zeb::skingen
