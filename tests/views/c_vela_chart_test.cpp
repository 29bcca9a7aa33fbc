// The chart as its users see it: what the picture holds after ClearChart and DrawSeries, where
// painting puts the cursor, and drawing from a worker thread.

#include "views/c_vela_chart.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace zeb {
namespace {

constexpr int kWidth = 620;
constexpr int kHeight = 112;

// A chart that counts its paintings and remembers on which thread the last one ran.
class counting_chart : public CVelaChart {
  public:
    counting_chart() { resize(kWidth, kHeight); }
    std::atomic<int> paints{0};
    std::atomic<QThread*> paintThread{nullptr};

  protected:
    void paintEvent(QPaintEvent* event) override {
        CVelaChart::paintEvent(event);
        paintThread.store(QThread::currentThread());
        ++paints;
    }
};

QRgb Pixel(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}

// The rows of column x that are not the background.
std::vector<int> DrawnRows(const QImage& image, int x) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (Pixel(image, x, y) != (kChartBackground & 0xFFFFFF)) {
            rows.push_back(y);
        }
    }
    return rows;
}

int DrawnPixels(const QImage& image) {
    int n = 0;
    for (int x = 0; x < image.width(); ++x) {
        n += static_cast<int>(DrawnRows(image, x).size());
    }
    return n;
}

void DrawLevel(CVelaChart& chart, double level, QRgb colour, int count = 1240) {
    const std::vector<double> values(static_cast<size_t>(count), level);
    chart.DrawSeries(count, values.data(), colour, 0, kWidth, -2000, 2000, -1);
}

TEST(VelaChart, NoPictureUntilTheFirstClear) {
    counting_chart chart;
    EXPECT_TRUE(chart.ChartImage().isNull());
    DrawLevel(chart, 0, kChartTraceX);  // nothing to draw into: no crash, still no picture
    EXPECT_TRUE(chart.ChartImage().isNull());

    chart.ClearChart();
    const QImage image = chart.ChartImage();
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(DrawnPixels(image), 0);
    EXPECT_EQ(Pixel(image, 0, 0), qRgb(25, 25, 25) & 0xFFFFFF);
}

TEST(VelaChart, ReferenceLevelZeroLiesOnRow56) {
    counting_chart chart;
    chart.ClearChart();
    DrawLevel(chart, 0, kChartReferenceLine);
    const QImage image = chart.ChartImage();
    for (int x = 0; x < kWidth; ++x) {
        ASSERT_EQ(DrawnRows(image, x), std::vector<int>{56}) << "column " << x;
        ASSERT_EQ(Pixel(image, x, 56), kChartReferenceLine & 0xFFFFFF) << "column " << x;
    }
}

TEST(VelaChart, ValuesAtOrBeyondTheRangeLieOnOrOutsideTheEdges) {
    struct level_case {
        double level;
        std::vector<int> rows;  // in every column
    };
    const level_case cases[] = {
        {2000, {0}},                  // the top edge
        {2032, {0}},                  // the highest sample truncates onto the top edge
        {2500, {}},                   // above: clipped
        {-2000, {}},                  // row 112, just below the strip: clipped
        {-2048, {}}, {-1999, {111}},  // t = 3999: 111.97, the bottom row
    };
    for (const level_case& c : cases) {
        counting_chart chart;
        chart.ClearChart();
        DrawLevel(chart, c.level, kChartTraceX);
        const QImage image = chart.ChartImage();
        for (int x : {0, 1, 300, 619}) {
            EXPECT_EQ(DrawnRows(image, x), c.rows) << "level " << c.level << ", column " << x;
        }
    }
}

TEST(VelaChart, LaterSeriesLieOverEarlierOnes) {
    counting_chart chart;
    chart.ClearChart();
    DrawLevel(chart, 0, kChartReferenceLine);
    DrawLevel(chart, 0, kChartTraceZ, 310);
    const QImage image = chart.ChartImage();
    EXPECT_EQ(Pixel(image, 100, 56), kChartTraceZ & 0xFFFFFF);
    EXPECT_EQ(Pixel(image, 619, 56), kChartReferenceLine & 0xFFFFFF);  // Z ends at column 618
}

TEST(VelaChart, ClearChartWipesTheTrace) {
    counting_chart chart;
    chart.ClearChart();
    DrawLevel(chart, 500, kChartTraceY);
    ASSERT_GT(DrawnPixels(chart.ChartImage()), 0);
    chart.ClearChart();
    EXPECT_EQ(DrawnPixels(chart.ChartImage()), 0);
}

TEST(VelaChart, MarkerLineSpansTheHeight) {
    counting_chart chart;
    chart.ClearChart();
    chart.DrawSeries(0, nullptr, kChartTraceX, 0, kWidth, -2000, 2000, 100.9);
    const QImage image = chart.ChartImage();
    std::vector<int> all(kHeight);
    for (int y = 0; y < kHeight; ++y) {
        all[static_cast<size_t>(y)] = y;
    }
    EXPECT_EQ(DrawnRows(image, 100), all);
    EXPECT_EQ(DrawnPixels(image), kHeight);
    // A marker of 0 or less is no marker.
    chart.ClearChart();
    chart.DrawSeries(0, nullptr, kChartTraceX, 0, kWidth, -2000, 2000, 0);
    chart.DrawSeries(0, nullptr, kChartTraceX, 0, kWidth, -2000, 2000, -1);
    EXPECT_EQ(DrawnPixels(chart.ChartImage()), 0);
}

TEST(VelaChart, CountZeroDrawsNothingButStillRepaints) {
    counting_chart chart;
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    chart.ClearChart();
    DrawLevel(chart, 0, kChartTraceX);
    const QImage before = chart.ChartImage();
    const int paints = chart.paints;
    const double value = 1000;
    chart.DrawSeries(0, &value, kChartTraceY, 0, kWidth, -2000, 2000, -1);
    EXPECT_EQ(chart.ChartImage(), before);
    EXPECT_EQ(chart.paints, paints + 1);
    EXPECT_EQ(chart.paintThread.load(), QThread::currentThread());
}

// The cursor as painted: a line of the cursor colour over the whole height of one column.
std::vector<int> CursorColumns(CVelaChart& chart) {
    const QImage painted = chart.grab().toImage();
    std::vector<int> columns;
    for (int x = 0; x < painted.width(); ++x) {
        int hits = 0;
        for (int y = 0; y < painted.height(); ++y) {
            hits += Pixel(painted, x, y) == (chart.m_cursorColour & 0xFFFFFF);
        }
        if (hits == painted.height()) {
            columns.push_back(x);
        }
    }
    return columns;
}

TEST(VelaChart, CursorLandsOnTheColumnOfItsPosition) {
    struct cursor_case {
        double rangeMax;
        double position;
        std::vector<int> columns;
    };
    const cursor_case cases[] = {
        {620, 0, {0}},       {620, 1, {1}},  {620, 310, {310}},
        {620, 619.9, {619}}, {620, 620, {}},  // one past the last column
        {1240, 620, {310}},                   // another scale: s = 0.5
        {620, -1, {}},                        // before the owner sets a position
        {0, 10, {}},                          // an empty scale
    };
    for (const cursor_case& c : cases) {
        counting_chart chart;
        chart.ClearChart();
        DrawLevel(chart, 0, kChartTraceX);
        chart.m_rangeMin = 0;
        chart.m_rangeMax = c.rangeMax;
        chart.m_cursorPos = c.position;
        chart.m_cursorColour = kChartCursor;
        EXPECT_EQ(CursorColumns(chart), c.columns)
            << "position " << c.position << " of 0.." << c.rangeMax;
    }
}

// The window as last painted on screen: what the repaints left, not a fresh rendering.
QImage OnScreen(const QWidget& window) {
    return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
}

TEST(VelaChart, RedrawWindowMovesTheCursorOnScreenAndLeavesTheChart) {
    counting_chart chart;
    chart.ClearChart();
    DrawLevel(chart, 0, kChartTraceX);
    const QImage picture = chart.ChartImage();
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    // One move at a time, and two moves before the event loop paints.
    for (const std::vector<double>& moves :
         std::vector<std::vector<double>>{{100}, {200}, {250, 300}, {-1}, {619}, {5}}) {
        for (double position : moves) {
            chart.m_cursorPos = position;
            chart.RedrawWindow();
        }
        QCoreApplication::processEvents();
        const QImage screen = OnScreen(chart);
        ASSERT_EQ(screen.size(), picture.size());
        const int at = static_cast<int>(moves.back());
        for (int x = 0; x < screen.width(); ++x) {
            for (int y = 0; y < screen.height(); ++y) {
                const QRgb expected = x == at ? kChartCursor & 0xFFFFFF : Pixel(picture, x, y);
                ASSERT_EQ(Pixel(screen, x, y), expected)
                    << "at " << x << ", " << y << " after moving to " << moves.back();
            }
        }
    }
    // A new colour repaints the cursor in it.
    chart.m_cursorColour = qRgb(200, 0, 0);
    chart.RedrawWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(Pixel(OnScreen(chart), 5, 50), qRgb(200, 0, 0) & 0xFFFFFF);
}

TEST(VelaChart, NoCursorUntilOneIsSet) {
    counting_chart chart;
    chart.ClearChart();
    EXPECT_TRUE(CursorColumns(chart).empty());
    const QImage painted = chart.grab().toImage();
    EXPECT_EQ(Pixel(painted, 0, 0), kChartBackground & 0xFFFFFF);
}

TEST(VelaChart, WorkerDrawsAndTheUserInterfaceThreadPaints) {
    counting_chart chart;
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    const int paints = chart.paints;
    std::thread worker([&chart] {
        chart.ClearChart();
        for (double level : {-1500.0, -1000.0, -500.0, 0.0, 500.0, 1000.0, 1500.0}) {
            DrawLevel(chart, level, kChartReferenceLine);
        }
        DrawLevel(chart, 1000, kChartTraceX);
    });
    worker.join();
    // No painting can have happened on the worker; the queued repaint arrives here.
    EXPECT_EQ(chart.paints, paints);
    const QImage image = chart.ChartImage();
    EXPECT_EQ(DrawnRows(image, 200), (std::vector<int>{14, 28, 42, 56, 70, 84, 98}));
    EXPECT_EQ(Pixel(image, 200, 28), kChartTraceX & 0xFFFFFF);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chart.paints > paints; }));
    EXPECT_EQ(chart.paintThread.load(), QThread::currentThread());
    const QImage painted = chart.grab().toImage();
    EXPECT_EQ(Pixel(painted, 200, 28), kChartTraceX & 0xFFFFFF);
}

// Series prepared on threads of their own and drawn in order make the picture DrawSeries makes;
// a level line needs no samples. Nothing is prepared before the first ClearChart.
TEST(VelaChart, StrokesPreparedAtOnceDrawTheSamePicture) {
    const int count = 35000;
    std::vector<std::vector<double>> series(3, std::vector<double>(count));
    for (int i = 0; i < count; ++i) {
        series[0][static_cast<size_t>(i)] = 1900 * std::sin(i * 0.01);
        series[1][static_cast<size_t>(i)] = (i * 37 % 4096) - 2048;
        series[2][static_cast<size_t>(i)] = i % 700 == 0 ? 2600 : -300;
    }
    const QRgb colours[] = {kChartTraceX, kChartTraceY, kChartTraceZ};
    counting_chart plain;
    plain.ClearChart();
    DrawLevel(plain, 500, kChartReferenceLine, count);
    for (size_t k = 0; k < 3; ++k)
        plain.DrawSeries(count, series[k].data(), colours[k], 0, kWidth, -2000, 2000, -1);

    counting_chart prepared;
    EXPECT_TRUE(prepared.SeriesStrokesFor(count, series[0].data(), 0, kWidth, -2000, 2000).empty());
    EXPECT_TRUE(prepared.LevelStrokesFor(count, 500, 0, kWidth, -2000, 2000).empty());
    prepared.ClearChart();
    std::vector<std::vector<chart_stroke>> strokes(3);
    std::vector<std::thread> workers;
    for (size_t k = 0; k < 3; ++k) {
        workers.emplace_back([&, k] {
            strokes[k] = prepared.SeriesStrokesFor(count, series[k].data(), 0, kWidth, -2000, 2000);
        });
    }
    prepared.DrawStrokes(prepared.LevelStrokesFor(count, 500, 0, kWidth, -2000, 2000),
                         kChartReferenceLine);
    for (std::thread& t : workers)
        t.join();
    for (size_t k = 0; k < 3; ++k)
        prepared.DrawStrokes(strokes[k], colours[k]);
    EXPECT_EQ(prepared.ChartImage(), plain.ChartImage());
    EXPECT_GT(DrawnPixels(prepared.ChartImage()), 3 * kWidth);
}

TEST(VelaChart, PaintingWhileAWorkerRedraws) {
    // The modal dialog's loop keeps painting while the worker clears and draws; the picture a
    // painting copies is always a whole one.
    counting_chart chart;
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int round = 0; round < 40; ++round) {
            chart.ClearChart();
            DrawLevel(chart, round % 2 ? 1000 : -1000, kChartTraceY);
        }
        done.store(true);
    });
    do {
        const QImage painted = chart.grab().toImage();
        ASSERT_EQ(painted.size(), QSize(kWidth, kHeight));
        QCoreApplication::processEvents();
    } while (!done.load());
    worker.join();
    EXPECT_EQ(DrawnRows(chart.ChartImage(), 10), std::vector<int>{28});
}

}  // namespace
}  // namespace zeb
