// The chart's speed curve: its pixels follow the recording's speeds through the scale on the
// right, frames without a fix leave a gap, and hiding it leaves no pixel of it; the speeds kept
// as runs place every column where a value per frame would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "views/c_vela_chart.h"
#include "views/chart_geometry.h"

namespace zeb {
namespace {

constexpr int kW = 620;
constexpr int kH = 112;

// The runs of a per-frame list: one wherever the value changes (NaN as a value of its own).
frame_speeds RunsOf(const std::vector<double>& kmh) {
    frame_speeds out;
    out.frame_count = static_cast<int64_t>(kmh.size());
    for (size_t i = 0; i < kmh.size(); ++i) {
        const bool same =
            i > 0 && (kmh[i] == kmh[i - 1] || (std::isnan(kmh[i]) && std::isnan(kmh[i - 1])));
        if (!same)
            out.add(static_cast<int64_t>(i), kmh[i]);
    }
    return out;
}

// The rows of each column as placed from one value per frame.
std::vector<int> PerFrameRows(const std::vector<double>& kmh, int width, int height,
                              double scaleKmh) {
    std::vector<int> rows;
    if (width <= 0 || height <= 0 || kmh.empty() || !(scaleKmh > 0))
        return rows;
    const auto count = static_cast<int64_t>(kmh.size());
    for (int c = 0; c < width; ++c) {
        const double v = kmh[static_cast<size_t>(int64_t{c} * count / width)];
        rows.push_back(
            std::isnan(v)
                ? -1
                : height - 1 -
                      TruncatedPixel(std::clamp(v, 0.0, scaleKmh) / scaleKmh * (height - 1) + 0.5));
    }
    return rows;
}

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
    chart.SetSpeedCurve(RunsOf(kmh));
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

TEST(SpeedCurve, RunsPlaceEveryColumnAsAValuePerFrameDoes) {
    // Runs of one frame and of thousands, gaps, a speed above the scale and one below 0, on
    // charts narrower and wider than the recording.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> kmh;
    auto append = [&](size_t frames, double v) { kmh.insert(kmh.end(), frames, v); };
    append(1, 12.5);
    append(3000, 47.0);
    append(1, nan);
    append(1, 3.0);
    append(29, nan);
    append(30, 130.0);
    append(1, -4.0);
    for (int g = 0; g < 200; ++g)
        append(1 + g % 7, g * 0.6);
    const frame_speeds runs = RunsOf(kmh);
    ASSERT_LT(runs.runs.size(), kmh.size());
    for (size_t i = 0; i < kmh.size(); ++i) {
        if (std::isnan(kmh[i]))
            ASSERT_TRUE(std::isnan(runs.at(int64_t(i)))) << i;
        else
            ASSERT_EQ(runs.at(int64_t(i)), kmh[i]) << i;
    }
    EXPECT_TRUE(std::isnan(runs.at(-1)));
    EXPECT_TRUE(std::isnan(runs.at(int64_t(kmh.size()))));
    EXPECT_EQ(runs.top(), 130.0);
    for (const int width : {1, 7, 620, int(kmh.size()), 9000}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(SpeedColumnRows(runs, width, kH, 120.0), PerFrameRows(kmh, width, kH, 120.0));
    }
    // Nothing to place: no frames, or an empty chart.
    EXPECT_TRUE(SpeedColumnRows(frame_speeds{}, kW, kH, 20.0).empty());
    EXPECT_TRUE(SpeedColumnRows(runs, 0, kH, 20.0).empty());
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
