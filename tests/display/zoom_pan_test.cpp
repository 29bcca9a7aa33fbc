// The pan that goes with the wheel zoom: the picture point under the zoom centre stays in place,
// and offsets outside 0..zoom snap back to the top-left corner.

#include <gtest/gtest.h>

#include "display/zoom_pan.h"

namespace zeb {
namespace {

// The picture coordinate (in unzoomed window pixels) shown at client coordinate c.
double PictureAt(double c, double offset, double zoom, double extent) {
    // A zoom adds the same number of pixels to both sides of the picture, so its scale is (extent
    // + zoom) / extent. With extent 640, zoom 50 and offset 25, client 320 shows 345 * 640 / 690 =
    // 320.
    return (c + offset) * extent / (extent + zoom);
}

TEST(ZoomPan, pointUnderTheCentreStaysWhileZooming) {
    const int cw = 640, ch = 480;
    const struct {
        int cx, cy;
        int zooms[4];
    } cases[] = {
        {320, 240, {50, 100, 150, 100}},
        {600, 450, {50, 100, 200, 250}},
        {100, 400, {50, 100, 50, 100}},
    };
    for (const auto& c : cases) {
        // One state runs through the whole row of zooms, so each step starts from the offset the
        // step before left, zooming out included.
        pan_state pan;
        for (int zoom : c.zooms) {
            SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy << " zoom " << zoom);
            const double before_x = PictureAt(c.cx, pan.offset_x, pan.previous_zoom, cw);
            const double before_y = PictureAt(c.cy, pan.offset_y, pan.previous_zoom, ch);
            UpdatePan(pan, c.cx, c.cy, zoom, cw, ch);
            EXPECT_EQ(pan.previous_zoom, zoom);
            // A snapped offset would be 0 and would move the point, so this rules out the corner
            // case before the positions are compared.
            ASSERT_GT(pan.offset_x, 0);
            EXPECT_NEAR(PictureAt(c.cx, pan.offset_x, zoom, cw), before_x, 1e-9);
            EXPECT_NEAR(PictureAt(c.cy, pan.offset_y, zoom, ch), before_y, 1e-9);
        }
    }
}

TEST(ZoomPan, offsetsOutsideTheZoomSnapBackToTheTopLeft) {
    const struct {
        const char* what;
        pan_state start;
        int cx, cy, zoom;
        double x, y;
    } cases[] = {
        {"zoom-out leaves the offset beyond the zoom", {187.5, 140.625, 200}, 0, 0, 100, 0, 0},
        {"zoom back to none", {50, 40, 100}, 320, 240, 0, 0, 0},
        {"zooming out around the centre from no offset would go negative",
         {0, 0, 100},
         320,
         240,
         50,
         0,
         0},
        {"only the axis beyond the zoom snaps", {150, 100, 200}, 0, 240, 100, 0, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pan_state pan = c.start;
        // In the last case x would need 150 * 740 / 840 = 132, beyond the zoom of 100, and becomes
        // 0; y needs 340 * 580 / 680 - 240 = 50 and stays.
        UpdatePan(pan, c.cx, c.cy, c.zoom, 640, 480);
        EXPECT_EQ(pan.offset_x, c.x);
        EXPECT_NEAR(pan.offset_y, c.y, 1e-9);
        EXPECT_EQ(pan.previous_zoom, c.zoom);
    }
}

TEST(ZoomPan, emptyWindowLeavesTheOffsetAtZero) {
    pan_state pan{30, 30, 50};
    // Keeping the point would give 40 * 100 / 50 - 10 = 70, within 0..100, so the snap rule alone
    // does not explain the zeros.
    UpdatePan(pan, 10, 10, 100, 0, 0);
    EXPECT_EQ(pan.offset_x, 0);
    EXPECT_EQ(pan.offset_y, 0);
}

TEST(ZoomPan, pixelsTruncateTowardZero) {
    EXPECT_EQ(PanPixels(187.99), 187);
    EXPECT_EQ(PanPixels(0.5), 0);
}

}  // namespace
}  // namespace zeb
