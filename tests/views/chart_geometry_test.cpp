// Where the chart puts each sample: the x rounding, the y truncations and the clipping rules.

#include "views/chart_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace zeb {
namespace {

constexpr int kHeight = 112;  // the chart strip is 620 x 112

struct row_case {
    double value;
    int row;
};

TEST(ChartGeometry, RowsOfTheMilliGRange) {
    const row_case cases[] = {
        {0, 56},       // trunc(2000 / 4000 * 112)
        {2000, 0},     // the top row
        {2032, 0},     // t = -32 gives -0.896, truncated toward zero: still the top row
        {2100, -2},    // above the strip; -2.8 truncates toward zero, not down
        {-2000, 112},  // the row just below the strip
        {-2048, 113},  // the lowest raw sample, below the strip
        {1, 55},       // t = 1999: 55.97
        {-1, 56},      // t = 2001: 56.03
        {-0.7, 56},    // t = trunc(2000.7) = 2000
        {1964.2, 0},   // t = trunc(35.8) = 35 gives 0.98; without truncating t it would be 1
        {1500, 14},    // the reference levels: 500 / 4000 * 112
        {-1500, 98},
    };
    for (const row_case& c : cases) {
        EXPECT_EQ(SeriesRow(c.value, -2000, 2000, kHeight), c.row) << "value " << c.value;
    }
}

TEST(ChartGeometry, UnplaceableValuesLieFarOutsideTheStrip) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Held before scaling, so still far outside once scaled, and never an overflowed int.
    EXPECT_LT(SeriesRow(1e300, -2000, 2000, kHeight), -kHeight);
    EXPECT_GT(SeriesRow(-1e300, -2000, 2000, kHeight), 2 * kHeight);
    EXPECT_LT(SeriesRow(inf, -2000, 2000, kHeight), -kHeight);
    EXPECT_GT(SeriesRow(-inf, -2000, 2000, kHeight), 2 * kHeight);
    EXPECT_GT(SeriesRow(nan, -2000, 2000, kHeight), 2 * kHeight);
    EXPECT_EQ(TruncatedPixel(1e300), kFarPixel);
    EXPECT_EQ(TruncatedPixel(-1e300), -kFarPixel);
    EXPECT_EQ(RoundedPixel(-1e300), -kFarPixel);
    EXPECT_EQ(TruncatedPixel(nan), kFarPixel);
    // An empty or reversed range has no rows at all.
    EXPECT_EQ(SeriesRow(0, 5, 5, kHeight), kFarPixel);
    EXPECT_EQ(SeriesRow(0, 2000, -2000, kHeight), kFarPixel);
    // A huge strip does not overflow the row.
    EXPECT_EQ(SeriesRow(-1e12, -2000, 2000, 1 << 30), kFarPixel);
}

struct column_case {
    int count;
    double xFrom, xTo;
    int index;
    int column;
};

TEST(ChartGeometry, ColumnsRoundHalfAwayFromZero) {
    const column_case cases[] = {
        {310, 0, 620, 0, 0},       {310, 0, 620, 1, 2},
        {310, 0, 620, 309, 618},   {1240, 0, 620, 1, 1},  // 0.5 rounds up
        {1240, 0, 620, 3, 2},                             // 1.5 rounds up, not to even
        {1240, 0, 620, 5, 3},                             // 2.5 rounds up, not to even
        {1240, 0, 620, 1239, 620},                        // 619.5: one past the last column
        {3, 0, 620, 1, 207},       {3, 0, 620, 2, 413},
        {4, -2, 0, 1, -2},  // -1.5 rounds away from zero
        {4, -2, 0, 3, -1},  // -0.5 likewise
        {2, -1, 0, 1, -1},  // -0.5
    };
    for (const column_case& c : cases) {
        std::vector<double> values(static_cast<size_t>(c.count), 0.0);
        const std::vector<chart_point> points =
            SeriesPoints(c.count, values.data(), c.xFrom, c.xTo, -2000, 2000, kHeight);
        ASSERT_EQ(points.size(), values.size());
        EXPECT_EQ(points[static_cast<size_t>(c.index)].x, c.column)
            << c.count << " samples from " << c.xFrom << " to " << c.xTo << ", sample " << c.index;
    }
}

TEST(ChartGeometry, SamplesPerColumn) {
    // 1240 samples over 620 columns: two a column, the first and the one past the end get one.
    std::vector<double> values(1240, 0.0);
    std::map<int, int> perColumn;
    for (const chart_point& p : SeriesPoints(1240, values.data(), 0, 620, -2000, 2000, kHeight)) {
        ++perColumn[p.x];
    }
    EXPECT_EQ(perColumn.size(), 621u);
    EXPECT_EQ(perColumn[0], 1);
    EXPECT_EQ(perColumn[620], 1);
    for (int x = 1; x < 620; ++x) {
        EXPECT_EQ(perColumn[x], 2) << "column " << x;
    }
    // 310 samples: consecutive points two columns apart.
    const std::vector<chart_point> sparse =
        SeriesPoints(310, values.data(), 0, 620, -2000, 2000, kHeight);
    for (size_t i = 1; i < sparse.size(); ++i) {
        EXPECT_EQ(sparse[i].x - sparse[i - 1].x, 2) << "sample " << i;
    }
}

TEST(ChartGeometry, EachPointTakesItsOwnValue) {
    const double values[] = {2000, 0, -2000, 1000};
    const std::vector<chart_point> points = SeriesPoints(4, values, 0, 620, -2000, 2000, kHeight);
    const std::vector<chart_point> expected = {{0, 0}, {155, 56}, {310, 112}, {465, 28}};
    EXPECT_EQ(points, expected);
}

TEST(ChartGeometry, NoSamplesNoPoints) {
    const double value = 0;
    EXPECT_TRUE(SeriesPoints(0, &value, 0, 620, -2000, 2000, kHeight).empty());
    EXPECT_TRUE(SeriesPoints(-3, &value, 0, 620, -2000, 2000, kHeight).empty());
    EXPECT_TRUE(SeriesPoints(5, nullptr, 0, 620, -2000, 2000, kHeight).empty());
}

}  // namespace
}  // namespace zeb
