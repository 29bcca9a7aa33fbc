#pragma once
// The pan of a zoomed picture. The zoomed drawing surface is (cw + zoom) x (ch + zoom) pixels;
// the window shows the cw x ch part of it at the pan offset. Pure functions.

namespace zeb {

struct pan_state {
    double offset_x = 0;
    double offset_y = 0;
    double previous_zoom = 0;  // the zoom the offset was computed for
};

// Moves the offset for a change from state.previous_zoom to zoom so that the picture point under
// the client point (centre_x, centre_y) stays where it is; an offset below 0 becomes 0, and one
// beyond the zoom snaps back to 0 (the top-left corner). Sets previous_zoom to zoom. A window of
// no width or height leaves the offset at 0.
void UpdatePan(pan_state& state, int centre_x, int centre_y, int zoom, int cw, int ch);

// The offset as whole pixels of the surface, truncated toward zero.
inline int PanPixels(double offset) {
    return int(offset);
}

}  // namespace zeb
