#pragma once
// Look-and-feel previews of a skin set: the main window composed from its images with sample
// texts in the label fonts and colours, and a magnified sheet of every button state.

#include <QImage>

#include "skin_set.h"

namespace zeb::skingen {

QImage ComposeWindowPreview(const image_map& images);
QImage ComposeButtonSheet(const image_map& images);

}  // namespace zeb::skingen
