// The chart's speed curve: its pixels follow the recording's speeds through the scale on the
// right, frames without a fix leave a gap, and hiding it leaves no pixel of it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <limits>
#include <vector>

#include "views/c_vela_chart.h"
#include "views/chart_geometry.h"

namespace zeb {
namespace {

constexpr int kW = 620;
constexpr int kH = 112;

QImage Painted(CVelaChart& chart) {
    return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool ColumnHasSpeed(const QImage& image, int x) {
    // Below the legend and the scale's top, which share the colour (the columns probed lie left
    // of the scale's 0 at the bottom right).
    for (int y = 24; y < kH; ++y) {
        if (image.pixel(x, y) == kChartSpeed)
            return true;
    }
    return false;
}

TEST(SpeedCurve, PixelsFollowTheSpeedsThroughTheScaleWithGapsWithoutFix) {
    // 620 frames on 620 columns: column c shows frame c. Top speed 50 km/h: the scale runs to 60.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> kmh(kW, 30.0);
    for (int i = 200; i < 300; ++i)
        kmh[size_t(i)] = nan;
    for (int i = 400; i < 500; ++i)
        kmh[size_t(i)] = 50.0;
    CVelaChart chart;
    chart.resize(kW, kH);
    chart.ClearChart();
    chart.SetSpeedCurve(kmh);
    EXPECT_EQ(chart.SpeedScaleKmh(), 60.0);
    const QImage shown = Painted(chart);
    // Row of v: the bottom row (111) is 0 km/h, the top row 0 is 60 km/h.
    struct probe {
        int column;
        int row;  // -1: a gap, no speed pixel in the column
    };
    const probe probes[] = {
        {100, 111 - int(std::lround(30.0 / 60 * 111))},
        {250, -1},
        {450, 111 - int(std::lround(50.0 / 60 * 111))},
        {550, 111 - int(std::lround(30.0 / 60 * 111))},
    };
    for (const probe& p : probes) {
        SCOPED_TRACE(p.column);
        if (p.row < 0) {
            EXPECT_FALSE(ColumnHasSpeed(shown, p.column));
        } else {
            EXPECT_EQ(shown.pixel(p.column, p.row), kChartSpeed);
            EXPECT_NE(shown.pixel(p.column, p.row - 3), kChartSpeed);
            EXPECT_NE(shown.pixel(p.column, p.row + 3), kChartSpeed);
        }
    }
    chart.SetSpeedShown(false);
    const QImage hidden = Painted(chart);
    for (const probe& p : probes)
        EXPECT_FALSE(ColumnHasSpeed(hidden, p.column)) << p.column;
    chart.SetSpeedShown(true);
    EXPECT_EQ(Painted(chart).pixel(100, probes[0].row), kChartSpeed);
}

TEST(SpeedCurve, EventMarksLieAtTheirFramesColumns) {
    CVelaChart chart;
    chart.resize(kW, kH);
    chart.ClearChart();
    // 1240 frames: frame 620 is column 310.
    chart.SetEventFrames({620, 1000}, 1240);
    const QImage image = Painted(chart);
    EXPECT_EQ(image.pixel(310, 1), kChartEventMark);
    EXPECT_EQ(image.pixel(500, 1), kChartEventMark);
    EXPECT_NE(image.pixel(400, 1), kChartEventMark);
}

TEST(SpeedScale, TopIsTheNextMultipleOfTwentyAbove) {
    const struct {
        double top, scale;
    } cases[] = {{0, 20}, {-5, 20}, {std::nan(""), 20}, {19.9, 20}, {20, 40}, {111.1, 120}};
    for (const auto& c : cases)
        EXPECT_EQ(SpeedScaleTop(c.top), c.scale) << c.top;
}

}  // namespace
}  // namespace zeb
