#pragma once
// The program's numbered JPG images (skin, background, idle picture), compiled in with the Qt
// resource system as ":/jpg/<number>.jpg".

#include <QImage>

namespace zeb {

// The image at its own size; a null image when the resource is missing or cannot be decoded.
QImage LoadJpgResource(int number);

}  // namespace zeb
