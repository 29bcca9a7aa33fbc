/*
 * Rescales the pan offset of each axis when the zoom changes, keeping a chosen client point in
 * place.
 */
#include "display/zoom_pan.h"

#include <cmath>

namespace zeb {

namespace {

double Pan(double offset, double centre, double previous_zoom, double zoom, double extent) {
    if (extent <= 0)
        return 0;
    const double before = (previous_zoom + extent) / extent;
    const double after = (zoom + extent) / extent;
    // With extent 640, centre 320 and offset 0, zooming from 0 to 64 gives 320 / 1 * 1.1 - 320 =
    // 32.
    double result = (centre + offset) / before * after - centre;
    if (!std::isfinite(result) || result < 0 || result > zoom)
        result = 0;
    return result;
}

}  // namespace

void UpdatePan(pan_state& state, int centre_x, int centre_y, int zoom, int cw, int ch) {
    state.offset_x = Pan(state.offset_x, centre_x, state.previous_zoom, zoom, cw);
    state.offset_y = Pan(state.offset_y, centre_y, state.previous_zoom, zoom, ch);
    state.previous_zoom = zoom;
}

}  // namespace zeb
