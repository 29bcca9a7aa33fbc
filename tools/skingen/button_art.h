#pragma once
// The four images of an image button, each painted over the crop of the background that the
// button covers, so that the button blends into the panel it sits on. The image has the
// background's scale.

#include <QImage>

#include "controls/skin_layout.h"

namespace zeb::skingen {

enum class button_state { normal, hover, disabled, pressed };

QImage PaintButton(const QImage& background, const skin::button_skin& button, button_state state);

}  // namespace zeb::skingen
