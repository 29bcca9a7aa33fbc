#pragma once
// What CAPTURE and PRINT take from the video window on show.

#include <QImage>

#include "recfile/record_format.h"

namespace zeb {

// The picture on show, composed with its overlay at its own size, and the telemetry the report
// prints with it.
struct still_picture {
    QImage image;                   // null: no picture to save or print
    calendar_time time;             // recording date and time of the picture
    int g_x = 0, g_y = 0, g_z = 0;  // raw G-sensor bytes
    double speed_knots = 0;
};

class i_still_source {
  public:
    virtual ~i_still_source() = default;
    // The picture on show; a null image when the window retains none or shows a preview.
    // User-interface thread; called while playback is paused.
    virtual still_picture TakeStill() = 0;
};

}  // namespace zeb
