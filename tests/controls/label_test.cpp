// The label: its ground (own colour, flashing colour, or none when transparent), text colour
// and font; and the off-screen drawing helper it relies on for transparent drawing.

#include <gtest/gtest.h>

#include <QPainter>

#include "controls/label.h"
#include "controls/mem_dc.h"

namespace zeb {
namespace {

// Fully opaque because pixel() on an RGB32 image returns alpha 0xff, so the two compare directly.
// No test here gives the label this colour, so a marker pixel means nothing was painted there.
constexpr QRgb kMarker = 0xffff00ff;

// DrawChildren without DrawWindowBackground keeps Qt from filling the widget's background first;
// otherwise the marker would vanish under a transparent label.
QImage Render(QWidget& widget) {
    QImage target(widget.size(), QImage::Format_RGB32);
    target.fill(kMarker);
    widget.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    return target;
}

// The match is exact, so at least one glyph pixel must be fully covered: blended edge pixels do
// not count.
bool HasColour(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == colour)
                return true;
        }
    }
    return false;
}

class LabelTest : public ::testing::Test {
  protected:
    // At 60 x 20 the pixel (59, 19) is the bottom right corner. The tests sample the ground there,
    // so their texts must stay short enough not to reach it.
    LabelTest() {
        label.resize(60, 20);
        label.SetBkColor(QColor(25, 25, 25));
        label.SetTextColor(QColor(255, 255, 255));
        label.SetFontSize(12);
        label.SetFontBold(true);
    }
    CLabel label;
};

TEST_F(LabelTest, PaintsItsGroundAndText) {
    label.SetText(QStringLiteral("X : "));
    const QImage shown = Render(label);
    EXPECT_EQ(shown.pixel(59, 19), qRgb(25, 25, 25));
    EXPECT_TRUE(HasColour(shown, qRgb(255, 255, 255))) << "white text";
    EXPECT_FALSE(HasColour(shown, kMarker));
}

TEST_F(LabelTest, TransparentLabelPaintsOnlyItsText) {
    label.SetTransparent(true);
    label.SetText(QStringLiteral("GPS"));
    const QImage shown = Render(label);
    EXPECT_EQ(shown.pixel(59, 19), kMarker) << "the ground under it shows through";
    EXPECT_TRUE(HasColour(shown, qRgb(255, 255, 255)));
}

TEST_F(LabelTest, FlashingShowsTheFlashGround) {
    label.SetFlashColor(QColor(200, 0, 0));
    label.SetFlashing(true);
    EXPECT_EQ(Render(label).pixel(59, 19), qRgb(200, 0, 0));
    label.SetFlashing(false);
    EXPECT_EQ(Render(label).pixel(59, 19), qRgb(25, 25, 25));
}

TEST_F(LabelTest, FontChangesKeepTheRest) {
    // The name is set after the fixture's size and bold, and the size after the name, so a setter
    // that rebuilt the font from scratch would lose one of them.
    label.SetFontName(QStringLiteral("Liberation Sans"));
    label.SetFontSize(11);
    const QFont font = label.GetLabelFont();
    EXPECT_EQ(font.family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_TRUE(font.bold());
}

TEST(MemDC, CopiesItsImageToTheTargetInOneDraw) {
    QImage target(40, 20, QImage::Format_RGB32);
    target.fill(kMarker);
    QPainter p(&target);
    {
        // The copy to the target happens when mem is destroyed, so the inner block decides when
        // the pixels arrive.
        CMemDC mem(p, QRect(10, 5, 20, 10));
        mem.painter().fillRect(QRect(10, 5, 5, 10), Qt::blue);  // target coordinates
        EXPECT_EQ(target.pixel(10, 5), kMarker) << "nothing reaches the target before the end";
    }
    { CMemDC filled(p, QRect(30, 0, 10, 20), CMemDC::start_with::fill, Qt::green); }
    // Ended only after both helpers are gone, since they draw through p when they are destroyed.
    p.end();
    EXPECT_EQ(target.pixel(10, 5), qRgb(0, 0, 255));
    // Column 20 is inside the helper's area (10..29) but outside the blue part (10..14).
    EXPECT_EQ(target.pixel(20, 5), kMarker) << "transparent start keeps what was there";
    EXPECT_EQ(target.pixel(35, 10), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(5, 10), kMarker);
}

}  // namespace
}  // namespace zeb
