#pragma once
// What a burn-in export draws into its pictures, supplied by the caller (the export core has no
// drawing of its own): the telemetry of each frame over the top rows of its decoded picture.
// Thread contract: an overlay is called on the export's thread only, one call at a time.

#include <cstdint>

#include "recfile/record_format.h"

namespace zeb::exporting {

// Pixels as 32-bit words 0xffRRGGBB in the machine's byte order (B, G, R, 0xff in memory on a
// little-endian machine, as QImage::Format_RGB32 holds them).
struct rgb32_picture {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;  // the rows handed over: the overlay's band, from the picture's top
    int stride = 0;  // bytes from one row to the next
};

// One frame's telemetry as the video window shows it with the picture.
struct frame_telemetry {
    calendar_time date_time;             // of the frame's group
    int32_t g_x = 0, g_y = 0, g_z = 0;   // the frame's raw G-sensor bytes
    double speed = 0;                    // knots; what a reader holds at this frame
    double latitude = 0, longitude = 0;  // decimal degrees; -9: no fix
};

class picture_overlay {
  public:
    virtual ~picture_overlay() = default;
    // How many rows from the top of a width x height picture draw() may change. Only those rows
    // go to RGB32 and back, so that the rest of the picture keeps its decoded pixels.
    virtual int band_rows(int width, int height) = 0;
    // Draws one frame's telemetry onto the band (width x band_rows of that picture).
    virtual void draw(const rgb32_picture& band, const frame_telemetry& telemetry) = 0;
};

}  // namespace zeb::exporting
