#pragma once
// The composed picture in its two forms: a QImage (top row first) and the bottom-up 24-bit
// blue-green-red rows without padding that the video window renders and the still writer takes.
// Reentrant.

#include <QImage>
#include <cstdint>
#include <vector>

namespace zeb {

// width * height * 3 bytes; empty for a null image.
std::vector<uint8_t> BottomUpBgr(const QImage& image);

// The image of a bottom-up buffer of at least width * height * 3 bytes; a null image when the
// buffer is null or the size is empty.
QImage ImageFromBottomUpBgr(const uint8_t* data, int width, int height);

}  // namespace zeb
