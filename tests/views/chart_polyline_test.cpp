// The chart's few strokes a column against the plain polyline through every sample, drawn
// segment by segment: the same pixels for a 1-pixel pen without antialiasing, on random, step,
// spike and level series, on the chart's own size and on others, through the chart itself and
// through the strokes alone. Against the painter's own polyline, whose joins add or leave out a
// pixel here and there, the picture differs only next to a vertex.

#include "views/chart_polyline.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "views/c_vela_chart.h"
#include "views/chart_geometry.h"

namespace zeb {
namespace {

constexpr QRgb kInk = qRgb(255, 27, 38);

QImage Blank(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kChartBackground);
    return image;
}

// The plain polyline: every segment through every vertex, each with both its end pixels.
void DrawSegments(QImage& image, const std::vector<chart_point>& points) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(kInk), 0));
    for (size_t i = 1; i < points.size(); ++i)
        painter.drawLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
}

// The painter's own polyline through every vertex, as the chart drew before.
void DrawPainterPolyline(QImage& image, const std::vector<chart_point>& points) {
    if (points.size() < 2)
        return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(kInk), 0));
    QPolygon line;
    for (const chart_point& p : points)
        line.append(QPoint(p.x, p.y));
    painter.drawPolyline(line);
}

void DrawStrokes(QImage& image, const std::vector<chart_stroke>& strokes) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(kInk), 0));
    for (const chart_stroke& s : strokes)
        painter.drawLine(s.from.x, s.from.y, s.to.x, s.to.y);
}

// The first pixel where two pictures differ, or "" when they are the same.
std::string FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    }
    return "";
}

}  // namespace

void PrintTo(const chart_stroke& s, std::ostream* os) {
    *os << "(" << s.from.x << ", " << s.from.y << ")-(" << s.to.x << ", " << s.to.y << ")";
}

namespace {

struct series_case {
    std::string name;
    std::vector<double> values;
};

// G-sensor values as the recordings hold them: signed 8-bit samples of 16/1000 G.
double Sample(int raw) {
    return raw * 16.0;
}

std::vector<series_case> Series(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> raw(-128, 127);
    std::uniform_int_distribution<int> small(-3, 3);
    std::uniform_int_distribution<int> rare(0, 499);
    std::vector<series_case> cases = {{"random", {}}, {"walk", {}},  {"steps", {}},
                                      {"spikes", {}}, {"level", {}}, {"out of range", {}}};
    const auto n = static_cast<size_t>(count);
    int walk = 0;
    for (size_t i = 0; i < n; ++i) {
        cases[0].values.push_back(Sample(raw(random)));
        walk = std::clamp(walk + small(random), -128, 127);
        cases[1].values.push_back(Sample(walk));
        cases[2].values.push_back(Sample((i * 7 / n) % 2 == 0 ? -40 : 90));
        cases[3].values.push_back(rare(random) == 0 ? Sample(raw(random)) : Sample(4));
        cases[4].values.push_back(-500);
        // Beyond the strip both ways, and values no pixel can hold.
        const double wild[] = {5000,
                               -5000,
                               1e300,
                               -1e300,
                               std::numeric_limits<double>::quiet_NaN(),
                               Sample(raw(random))};
        cases[5].values.push_back(wild[static_cast<size_t>(rare(random)) % 6]);
    }
    return cases;
}

struct chart_size {
    int width;
    int height;
};

// The chart's own size first, then narrower, wider and taller strips.
const chart_size kSizes[] = {{620, 112}, {200, 60}, {1000, 300}, {37, 9}};

// Samples a series: the recordings' ~35,000, a 100 MB file's ~3,500, about one a column, fewer
// than the columns, and the smallest.
const int kCounts[] = {35000, 3517, 620, 611, 97, 2, 1};

TEST(ChartPolyline, SameAsThePlainPolylinePixelForPixel) {
    unsigned seed = 1;
    for (const chart_size& size : kSizes) {
        for (int count : kCounts) {
            for (const series_case& c : Series(count, seed++)) {
                const std::vector<chart_point> points =
                    SeriesPoints(count, c.values.data(), 0, size.width, -2000, 2000, size.height);
                QImage plain = Blank(QSize(size.width, size.height));
                DrawSegments(plain, points);
                QImage strokes = Blank(QSize(size.width, size.height));
                DrawStrokes(strokes, PolylineStrokes(points));
                EXPECT_EQ(FirstDifference(plain, strokes), "")
                    << c.name << ", " << count << " samples on " << size.width << " x "
                    << size.height;
            }
        }
    }
}

// The chart's own drawing against the plain polyline of its placement arithmetic, with series
// drawn over each other as the program draws them.
TEST(ChartPolyline, ChartDrawsThePlainPolylinesPixels) {
    for (int count : {35000, 3517, 311}) {
        CVelaChart chart;
        chart.resize(620, 112);
        chart.ClearChart();
        QImage expected = Blank(QSize(620, 112));
        for (const series_case& c : Series(count, 99)) {
            chart.DrawSeries(count, c.values.data(), kInk, 0, 620, -2000, 2000, -1);
            DrawSegments(expected, SeriesPoints(count, c.values.data(), 0, 620, -2000, 2000, 112));
        }
        EXPECT_EQ(FirstDifference(chart.ChartImage(), expected), "") << count << " samples";
    }
}

// The painter's polyline keeps state from one segment to the next (it leaves out the end pixel
// of a segment before a repeated vertex and may add one past a turn); the strokes differ from it
// only within a pixel of some vertex, never along a segment.
TEST(ChartPolyline, DiffersFromThePaintersPolylineOnlyNextToAVertex) {
    for (int count : {35000, 3517, 611}) {
        for (const series_case& c : Series(count, 5)) {
            const std::vector<chart_point> points =
                SeriesPoints(count, c.values.data(), 0, 620, -2000, 2000, 112);
            QImage painters = Blank(QSize(620, 112));
            DrawPainterPolyline(painters, points);
            QImage strokes = Blank(QSize(620, 112));
            DrawStrokes(strokes, PolylineStrokes(points));
            // Vertex pixels and their eight neighbours.
            QImage nearVertex(620, 112, QImage::Format_Mono);
            nearVertex.fill(0);
            for (const chart_point& p : points) {
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (nearVertex.valid(p.x + dx, p.y + dy))
                            nearVertex.setPixel(p.x + dx, p.y + dy, 1);
                    }
                }
            }
            int differing = 0;
            for (int y = 0; y < 112; ++y) {
                for (int x = 0; x < 620; ++x) {
                    if (painters.pixel(x, y) == strokes.pixel(x, y))
                        continue;
                    ++differing;
                    EXPECT_EQ(nearVertex.pixelIndex(x, y), 1)
                        << c.name << ", " << count << " samples: pixel (" << x << ", " << y
                        << ") is far from every vertex";
                }
            }
            // A handful of pixels in a picture of thousands.
            EXPECT_LE(differing, 620 * 112 / 200) << c.name << ", " << count << " samples";
        }
    }
}

// Shapes the pixel comparison cannot see: what is joined and what is kept.
TEST(ChartPolyline, FewStrokesInDrawingOrder) {
    struct shape_case {
        const char* name;
        std::vector<chart_point> in;
        std::vector<chart_stroke> out;
    };
    const shape_case cases[] = {
        {"empty", {}, {}},
        {"one vertex draws nothing", {{3, 4}}, {}},
        {"one point twice", {{3, 4}, {3, 4}}, {{{3, 4}, {3, 4}}}},
        {"a level becomes one line",
         {{0, 5}, {0, 5}, {1, 5}, {2, 5}, {2, 5}, {3, 5}},
         {{{0, 5}, {3, 5}}}},
        {"a column becomes its span",
         {{0, 5}, {0, 9}, {0, 7}, {0, 1}, {0, 6}, {1, 6}},
         {{{0, 1}, {0, 9}}, {{0, 6}, {1, 6}}}},
        {"the join leaves from the column's last vertex",
         {{0, 1}, {0, 9}, {0, 4}, {1, 2}},
         {{{0, 1}, {0, 9}}, {{0, 4}, {1, 2}}}},
        {"rows apart stay apart",
         {{0, 5}, {2, 5}, {4, 6}, {6, 6}},
         {{{0, 5}, {2, 5}}, {{2, 5}, {4, 6}}, {{4, 6}, {6, 6}}}},
        {"columns of one vertex get no stroke of their own",
         {{0, 5}, {3, 1}, {6, 5}},
         {{{0, 5}, {3, 1}}, {{3, 1}, {6, 5}}}},
        {"backwards along a row joins", {{4, 5}, {2, 5}, {0, 5}}, {{{0, 5}, {4, 5}}}},
        {"far values stay",
         {{0, kFarPixel}, {0, 3}, {1, -kFarPixel}},
         {{{0, 3}, {0, kFarPixel}}, {{0, 3}, {1, -kFarPixel}}}},
        {"a shallow segment alone", {{0, 56}, {310, 57}}, {{{0, 56}, {310, 57}}}},
    };
    for (const shape_case& c : cases)
        EXPECT_EQ(PolylineStrokes(c.in), c.out) << c.name;
}

// Where a series lies: its columns, its value scale and the chart's height.
struct placement {
    double xFrom, xTo, yMin, yMax;
    int height;
};

// The chart's own placement and odd ones: offsets that are not whole pixels, a scale reversed
// or empty, columns going backwards or all in one place, an empty chart, an infinite scale.
std::vector<placement> Placements() {
    const double inf = std::numeric_limits<double>::infinity();
    return {
        {0, 620, -2000, 2000, 112},  // the chart's own
        {0.37, 619.2, -2000, 2000, 112}, {-15.5, 300, -500, 700, 60}, {0, 620, 2000, -2000, 112},
        {0, 620, 100, 100, 112},         {620, 0, -2000, 2000, 112},  {5, 5, -2000, 2000, 112},
        {0, 620, -2000, 2000, 0},        {0, 1e9, -2000, 2000, 112},  {0, 620, -inf, 2000, 112},
        {0, 3e7, -2000, 2000, 112},
    };
}

// The column-at-a-time strokes against the strokes of every placed sample, over those
// placements, fewer samples than columns, NaN and infinite values.
TEST(ChartPolyline, SeriesStrokesAreThoseOfEverySample) {
    unsigned seed = 11;
    for (const placement& p : Placements()) {
        for (int count : {35000, 3517, 621, 620, 619, 97, 3, 2, 1, 0}) {
            for (const series_case& c : Series(count, seed++)) {
                const std::vector<chart_stroke> expected = PolylineStrokes(
                    SeriesPoints(count, c.values.data(), p.xFrom, p.xTo, p.yMin, p.yMax, p.height));
                EXPECT_EQ(
                    SeriesStrokes(count, c.values.data(), p.xFrom, p.xTo, p.yMin, p.yMax, p.height),
                    expected)
                    << c.name << ", " << count << " samples from " << p.xFrom << " to " << p.xTo
                    << ", " << p.yMin << " .. " << p.yMax << " on " << p.height << " rows";
            }
        }
    }
    EXPECT_TRUE(SeriesStrokes(5, nullptr, 0, 620, -2000, 2000, 112).empty());
}

// A level line from its value alone, against the strokes of that many equal samples, over the
// same placements (the odd ones take the long way) and a value off the scale, on it, or NaN.
TEST(ChartPolyline, LevelStrokesAreThoseOfEqualSamples) {
    for (const placement& p : Placements()) {
        for (int count : {498270, 35000, 621, 620, 619, 3, 2, 1, 0}) {
            for (double value : {-1500.0, 0.0, 1500.0, 2000.0, -2000.0, 3000.0, std::nan("")}) {
                const std::vector<double> values(static_cast<size_t>(count), value);
                EXPECT_EQ(
                    LevelStrokes(count, value, p.xFrom, p.xTo, p.yMin, p.yMax, p.height),
                    SeriesStrokes(count, values.data(), p.xFrom, p.xTo, p.yMin, p.yMax, p.height))
                    << value << ", " << count << " samples from " << p.xFrom << " to " << p.xTo
                    << ", " << p.yMin << " .. " << p.yMax << " on " << p.height << " rows";
            }
        }
    }
}

// Strokes straight from signed sensor bytes against those of their values, over the same
// placements and counts, the bytes' whole range, and units the bytes' extremes cannot stand for
// (which take the long way).
TEST(ChartPolyline, SignedByteStrokesAreThoseOfTheirValues) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> rare(0, 299);
    for (const placement& p : Placements()) {
        for (int count : {35000, 3517, 621, 620, 619, 97, 3, 2, 1, 0}) {
            const auto n = static_cast<size_t>(count);
            std::vector<uint8_t> noise(n), spikes(n), ends(n);
            for (size_t i = 0; i < n; ++i) {
                noise[i] = static_cast<uint8_t>(any(random));
                spikes[i] = rare(random) == 0 ? static_cast<uint8_t>(any(random)) : uint8_t{3};
                ends[i] = i % 3 == 0 ? uint8_t{0x80} : i % 3 == 1 ? uint8_t{0x7F} : uint8_t{0xFF};
            }
            for (const std::vector<uint8_t>* raw : {&noise, &spikes, &ends}) {
                for (double unit : {16.0, 0.3, 0.0, -16.0, std::nan("")}) {
                    std::vector<double> values(n);
                    for (size_t i = 0; i < n; ++i)
                        values[i] = static_cast<int8_t>((*raw)[i]) * unit;
                    EXPECT_EQ(SignedByteSeriesStrokes(count, raw->data(), unit, p.xFrom, p.xTo,
                                                      p.yMin, p.yMax, p.height),
                              SeriesStrokes(count, values.data(), p.xFrom, p.xTo, p.yMin, p.yMax,
                                            p.height))
                        << count << " samples in units of " << unit << " from " << p.xFrom << " to "
                        << p.xTo << ", " << p.yMin << " .. " << p.yMax << " on " << p.height
                        << " rows";
                }
            }
        }
    }
    EXPECT_TRUE(SignedByteSeriesStrokes(5, nullptr, 16, 0, 620, -2000, 2000, 112).empty());
}

TEST(ChartPolyline, AtMostTwoStrokesAColumn) {
    for (const series_case& c : Series(35000, 7)) {
        const std::vector<chart_point> points =
            SeriesPoints(35000, c.values.data(), 0, 620, -2000, 2000, 112);
        EXPECT_LE(PolylineStrokes(points).size(), 2u * 621u) << c.name;
    }
}

}  // namespace
}  // namespace zeb
