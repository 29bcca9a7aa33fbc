// The gradient progress bar: range and position operations, the moving segment, the text and
// what it paints.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QTimerEvent>
#include <set>

#include "controls/gradient.h"
#include "controls/progress_ctrl_x.h"

namespace zeb {
namespace {

// Opaque, to match what pixel() returns for RGB32, and unlike the bar, ground and text colours
// used in these tests.
constexpr QRgb kMarker = 0xffff00ff;

// The bar as drawn over a marker colour, so unpainted pixels keep the marker.
QImage Render(CProgressCtrlX& bar) {
    QImage target(bar.size(), QImage::Format_RGB32);
    target.fill(kMarker);
    bar.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    return target;
}

class ProgressTest : public ::testing::Test {
  protected:
    // With 100 pixels for a range of 0..100, a position equals a pixel column: position 50 fills
    // columns 0..49. Tests that resize the bar or set borders have to work out the share anew.
    ProgressTest() {
        bar.resize(100, 20);
        bar.SetRange(0, 100);
        bar.SetBarColor(QColor(0, 0, 200));
        bar.SetBkColor(QColor(200, 200, 200));
    }
    CProgressCtrlX bar;
};

TEST_F(ProgressTest, PercentageTextWithFormat) {
    bar.SetPos(37);
    bar.SetTextFormat(QStringLiteral("Saving %d%%..."), PBS_SHOW_PERCENT);
    EXPECT_EQ(bar.GetText(), QStringLiteral("Saving 37%..."));
    // The doubled percent sign counts once: 7 characters for "Saving ", 3 for "37%" and 3 for the
    // dots.
    EXPECT_EQ(bar.GetTextLength(), 13);
    bar.SetRange(0, 200);  // 37 of 200 is 18.5 %, truncated
    EXPECT_EQ(bar.GetText(), QStringLiteral("Saving 18%..."));
}

TEST_F(ProgressTest, DefaultFormatsAndTextOff) {
    bar.SetPos(42);
    EXPECT_EQ(bar.GetText(), QString()) << "no text style bit, no text";
    bar.SetStyle(PBS_SHOW_PERCENT);
    EXPECT_EQ(bar.GetText(), QStringLiteral("42%"));
    // SetStyle replaces the whole style, so the percent bit set before is gone and the default
    // format changes with it.
    bar.SetStyle(PBS_SHOW_POSITION);
    EXPECT_EQ(bar.GetText(), QStringLiteral("42"));
    bar.SetTextFormat(QString(), PBS_SHOW_PERCENT);
    EXPECT_EQ(bar.GetText(), QString()) << "an empty format switches the text off";
}

// Only integer conversions are filled, with their width, zero padding and left alignment kept.
// Everything else has to pass through unchanged, because the format is given at run time and there
// is just one number to fill in.
TEST(ProgressText, FormatsOnlyWhatItCanFill) {
    EXPECT_EQ(FormatProgressText(QStringLiteral("%d%%"), 5), QStringLiteral("5%"));
    EXPECT_EQ(FormatProgressText(QStringLiteral("[%3d]"), 5), QStringLiteral("[  5]"));
    EXPECT_EQ(FormatProgressText(QStringLiteral("[%03d]"), 5), QStringLiteral("[005]"));
    EXPECT_EQ(FormatProgressText(QStringLiteral("[%-3d]"), 5), QStringLiteral("[5  ]"));
    // Conversions that would read missing arguments stay as written.
    EXPECT_EQ(FormatProgressText(QStringLiteral("%s %n %x %d"), 7), QStringLiteral("%s %n %x 7"));
    // A percent sign at the very end starts no conversion, so the formatter must not look for a
    // character after it.
    EXPECT_EQ(FormatProgressText(QStringLiteral("100%"), 7), QStringLiteral("100%"));
}

TEST_F(ProgressTest, RangeAndPositionOperations) {
    // The limits are put in order, and the old position 0 lies below the new minimum, so it is
    // raised to 10.
    const auto previous = bar.SetRange(50, 10);  // smaller first
    EXPECT_EQ(previous.low, 0);
    EXPECT_EQ(previous.high, 100);
    EXPECT_EQ(bar.GetRangeLimit(true), 10);
    EXPECT_EQ(bar.GetRangeLimit(false), 50);
    EXPECT_EQ(bar.GetPos(), 10) << "the position is limited to the new range";
    // SetPos returns the position before the call; 80 is then limited to the maximum of 50.
    EXPECT_EQ(bar.SetPos(80), 10);
    EXPECT_EQ(bar.GetPos(), 50);
    bar.SetRange32(0, 100);
    bar.SetPos(20);
    // SetStep returns the earlier step, here the default of 10.
    EXPECT_EQ(bar.SetStep(15), 10);
    // StepIt too returns the old position: 20, after which the bar stands at 35.
    EXPECT_EQ(bar.StepIt(), 20);
    // 35 - 40 = -5 is limited to the minimum, 0.
    EXPECT_EQ(bar.OffsetPos(-40), 35);
    EXPECT_EQ(bar.GetPos(), 0);
    // The fixture has already set both colours, yet both setters return kClrDefault: callers
    // cannot use the result to restore the previous colour.
    EXPECT_EQ(bar.SetBarColor(Qt::red), kClrDefault);
    EXPECT_EQ(bar.SetBkColor(Qt::red), kClrDefault);
}

TEST_F(ProgressTest, WideRangesKeepTheirShares) {
    // 32-bit ranges (byte counts, say): the share of the bar and the percentage stay right.
    struct row {
        int low, high, pos;
    };
    // The spans are 2000000000, 4000000000 and 4294967295. The last two do not fit a 32-bit int,
    // and position times 100 overflows one in the first row, so the shares need wider arithmetic.
    // The lowest int is written as a subtraction because 2147483648 alone is not an int literal.
    const row rows[] = {
        {0, 2000000000, 1000000000},
        {-2000000000, 2000000000, 0},
        {-2147483647 - 1, 2147483647, 0},
    };
    bar.SetStyle(PBS_SHOW_PERCENT);
    bar.SetTextFormat(QStringLiteral("%d%%"), PBS_SHOW_PERCENT);
    // The first colour is used over the bar and the second elsewhere. Matching them to the bar and
    // the ground keeps the "50%" text from disturbing the sampled pixels.
    bar.SetTextColor(QColor(0, 0, 200), QColor(200, 200, 200));  // text invisible on both
    for (const row& r : rows) {
        SCOPED_TRACE(r.low);
        bar.SetRange32(r.low, r.high);
        bar.SetPos(r.pos);
        EXPECT_EQ(bar.GetText(), QStringLiteral("50%"));
        const QImage shown = Render(bar);
        // Half of 100 pixels is columns 0..49, so 49 and 50 are the two sides of the edge.
        EXPECT_EQ(shown.pixel(49, 2), qRgb(0, 0, 200));
        EXPECT_EQ(shown.pixel(50, 2), qRgb(200, 200, 200));
    }
}

TEST_F(ProgressTest, BarCoversItsShareOfTheInsetRectangle) {
    bar.SetBorders(QMargins(10, 2, 10, 2));  // 80 pixels of bar room
    // 25 % of the 80 pixels is 20, and the bar starts after the left border of 10, so it covers
    // columns 10..29.
    bar.SetPos(25);
    const QImage shown = Render(bar);
    EXPECT_EQ(shown.pixel(5, 10), qRgb(200, 200, 200)) << "border shows the background";
    EXPECT_EQ(shown.pixel(10, 10), qRgb(0, 0, 200));
    EXPECT_EQ(shown.pixel(29, 10), qRgb(0, 0, 200));
    EXPECT_EQ(shown.pixel(30, 10), qRgb(200, 200, 200));
    EXPECT_EQ(shown.pixel(15, 1), qRgb(200, 200, 200));
}

TEST_F(ProgressTest, VerticalBarGrowsUpwardsAndReversedFromTheOtherEnd) {
    // 100 rows for 100 positions: position 30 fills 30 rows from the bottom, 70..99.
    bar.resize(20, 100);
    bar.SetStyle(PBS_VERTICAL);
    bar.SetPos(30);
    QImage shown = Render(bar);
    EXPECT_EQ(shown.pixel(10, 99), qRgb(0, 0, 200));
    EXPECT_EQ(shown.pixel(10, 70), qRgb(0, 0, 200));
    EXPECT_EQ(shown.pixel(10, 69), qRgb(200, 200, 200));
    // The first argument lists bits to remove, the second bits to add, so the bar stays vertical
    // and now fills rows 0..29 from the top.
    bar.ModifyStyle(0, PBS_REVERSE);
    shown = Render(bar);
    EXPECT_EQ(shown.pixel(10, 0), qRgb(0, 0, 200));
    EXPECT_EQ(shown.pixel(10, 29), qRgb(0, 0, 200));
    EXPECT_EQ(shown.pixel(10, 30), qRgb(200, 200, 200));
}

TEST_F(ProgressTest, NoBackgroundLeavesTheOutsideUnpainted) {
    // An invalid QColor is what switches the fill off.
    bar.SetBkColor(QColor());  // -1: no background fill
    bar.SetPos(50);
    const QImage shown = Render(bar);
    EXPECT_EQ(shown.pixel(10, 10), qRgb(0, 0, 200));
    EXPECT_EQ(shown.pixel(49, 10), qRgb(0, 0, 200));
    for (int x = 50; x < 100; ++x)
        ASSERT_EQ(shown.pixel(x, 10), kMarker) << x;
}

TEST_F(ProgressTest, MovingSegmentAtFiftyCoversTenToFifty) {
    bar.SetStyle(PBS_SNAKE);
    bar.SetSnakeLength(40);
    bar.SetPos(50);
    // The tail is the position less the segment length, 50 - 40 = 10, and the pixels drawn are
    // 10..49.
    EXPECT_EQ(bar.progress().GetTail(), 10);
    const QImage shown = Render(bar);
    EXPECT_EQ(shown.pixel(9, 10), qRgb(200, 200, 200));
    EXPECT_EQ(shown.pixel(10, 10), qRgb(0, 0, 200));
    EXPECT_EQ(shown.pixel(49, 10), qRgb(0, 0, 200));
    EXPECT_EQ(shown.pixel(50, 10), qRgb(200, 200, 200));
}

TEST_F(ProgressTest, MovingSegmentRunsOffTheEndAndComesBackReversed) {
    bar.SetStyle(PBS_SNAKE);
    bar.SetStep(10);
    bar.SetPos(100);
    // The length is left at its default of 40, which gives the tail 100 - 40 = 60.
    EXPECT_EQ(bar.progress().GetTail(), 60);
    bar.StepIt();  // the head runs on past the end: segment 70..100
    // The head is now at 110, but GetPos still reports the position limited to the range.
    EXPECT_EQ(bar.GetPos(), 100);
    EXPECT_EQ(bar.progress().GetTail(), 70);
    // The head goes 120, 130, 140, and the tail reaches the maximum, so the segment has left the
    // bar completely. The direction must not turn before that.
    for (int i = 0; i < 3; ++i)
        bar.StepIt();  // head 140 = maximum + length
    EXPECT_EQ(bar.progress().GetTail(), 100);
    EXPECT_EQ(bar.GetStyle() & PBS_REVERSE, 0u);
    bar.StepIt();  // past it: back from the start, the other way round
    EXPECT_NE(bar.GetStyle() & PBS_REVERSE, 0u);
    // The head restarts one step in, at 10. The tail would be 10 - 40 = -30 and is limited to the
    // minimum.
    EXPECT_EQ(bar.GetPos(), 10);
    EXPECT_EQ(bar.progress().GetTail(), 0);
}

TEST_F(ProgressTest, EqualGradientColoursGiveOneFlatColour) {
    // Equal colours have a component difference of 0, the edge case for a band count taken from
    // that difference: the whole bar must still be painted.
    bar.SetGradientColors({QColor(30, 140, 90), QColor(30, 140, 90)});
    bar.SetPos(100);
    const QImage shown = Render(bar);
    for (int x = 0; x < 100; ++x)
        ASSERT_EQ(shown.pixel(x, 10), qRgb(30, 140, 90)) << x;
}

TEST_F(ProgressTest, TextTakesTheBarColourOverTheBarAndTheOtherElsewhere) {
    bar.resize(200, 30);
    // Bar and ground are both black, so a red or green component can come only from the text.
    bar.SetBarColor(QColor(0, 0, 0));
    bar.SetBkColor(QColor(0, 0, 0));
    bar.SetTextColor(QColor(255, 0, 0), QColor(0, 255, 0));
    QFont font;
    font.setPixelSize(20);
    bar.SetTextFont(font);
    // The text has no conversion and is shown as it stands; the style bit is needed only to switch
    // text on. It must be wide enough to reach both sides of the bar's end at x = 100.
    bar.SetTextFormat(QStringLiteral("MMMMMMMM"), PBS_SHOW_PERCENT);
    bar.SetPos(50);
    const QImage shown = Render(bar);
    // Text pixels left of the bar's end are red, right of it green; none of the other colour.
    bool redLeft = false, greenRight = false, wrong = false;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 200; ++x) {
            const QRgb p = shown.pixel(x, y);
            const bool left = x < 100;
            // Testing for more than zero also catches the darker, antialiased edge pixels of the
            // glyphs.
            if (qRed(p) > 0)
                (left ? redLeft : wrong) = true;
            if (qGreen(p) > 0)
                (left ? wrong : greenRight) = true;
        }
    }
    EXPECT_TRUE(redLeft);
    EXPECT_TRUE(greenRight);
    EXPECT_FALSE(wrong);
}

TEST_F(ProgressTest, TimersAdvanceAndAnimate) {
    bar.SetPos(0);
    bar.SetStepTimer(100);
    bar.SetAnimationTimer(40);
    ASSERT_TRUE(bar.IsStepTimerActive());
    // Sending the event with the bar's own timer id stands in for an expiry, so the test does not
    // wait for real time to pass. The two ids tell the handler whether to step or to animate.
    QTimerEvent step(bar.StepTimerId());
    QCoreApplication::sendEvent(&bar, &step);
    EXPECT_EQ(bar.GetPos(), 10);
    QTimerEvent animate(bar.AnimationTimerId());
    QCoreApplication::sendEvent(&bar, &animate);
    EXPECT_EQ(bar.progress().GetGradientOffset(), 1);
    // A period of 0 stops the timer.
    bar.SetStepTimer(0);
    EXPECT_FALSE(bar.IsStepTimerActive());
}

// Colours along a one-pixel-high gradient fill of the given length.
std::vector<QRgb> FillRow(const CGradient& g, int length) {
    // One pixel high, so each column shows the colour of its band; a marker left in the row would
    // show a gap in the fill.
    QImage image(length, 1, QImage::Format_RGB32);
    image.fill(kMarker);
    QPainter p(&image);
    g.Fill(p, QRect(0, 0, length, 1));
    p.end();
    std::vector<QRgb> row;
    for (int x = 0; x < length; ++x)
        row.push_back(image.pixel(x, 0));
    return row;
}

TEST(Gradient, BandsFollowTheLargestComponentDifference) {
    CGradient g;
    // The components differ by 10, 4 and 0, and the largest sets the count. Both end colours are
    // among the 10 bands.
    g.SetColors({QColor(0, 0, 0), QColor(10, 4, 0)});  // 10 bands
    const auto row = FillRow(g, 100);
    EXPECT_EQ(std::set<QRgb>(row.begin(), row.end()).size(), 10u);
    EXPECT_EQ(row.front(), qRgb(0, 0, 0));
    EXPECT_EQ(row.back(), qRgb(10, 4, 0));
    // A difference of 255 would ask for far more bands than the 20 pixels can show.
    g.SetColors({QColor(0, 0, 0), QColor(255, 255, 255)});  // at most one band per pixel
    const auto narrow = FillRow(g, 20);
    EXPECT_EQ(std::set<QRgb>(narrow.begin(), narrow.end()).size(), 20u);
}

TEST(Gradient, SharesAndDirection) {
    CGradient g;
    // Three colours make two segments, so there are two shares. The first runs from red to red and
    // is flat over columns 0..74; the change to blue takes the last 25.
    g.SetColors({QColor(255, 0, 0), QColor(255, 0, 0), QColor(0, 0, 255)}, {75, 25});
    auto row = FillRow(g, 100);
    EXPECT_EQ(row[70], qRgb(255, 0, 0)) << "the first 75 % are the first segment";
    EXPECT_EQ(row[99], qRgb(0, 0, 255));
    // Mirrored, the blend takes columns 0..24 and red starts at 25, so column 29 is already plain
    // red.
    g.SetDirection(CGradient::direction::right_to_left);
    row = FillRow(g, 100);
    EXPECT_EQ(row[0], qRgb(0, 0, 255));
    EXPECT_EQ(row[29], qRgb(255, 0, 0));
}

}  // namespace
}  // namespace zeb
