// The twice-size skin for dense screens: which art the loader picks for a pixel ratio, that the
// twice-size art lays out like the 1x art, and that buttons, sliders drawn on a ratio-2 device
// show its pixels.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>

#include "control_test_support.h"
#include "controls/bitmap_slider.h"
#include "controls/skin_layout.h"
#include "controls/ui_track_look_button.h"
#include "platform/jpg_resource.h"
#include "skin_image_list.h"

namespace zeb {
namespace {

using test::AllSkinImages;
using test::SendMouse;

TEST(DenseSkin, LoaderPicksTheArtOfTheRatioForEveryNumber) {
    const struct {
        qreal ratio;
        int scale;
    } cases[] = {{1.0, 1}, {1.25, 1}, {1.49, 1}, {1.5, 2}, {2.0, 2}, {3.0, 2}};
    for (const auto& e : AllSkinImages()) {
        const QImage single = LoadJpgResource(e.number);
        for (const auto& c : cases) {
            const QImage image = LoadSkinImage(e.number, c.ratio);
            ASSERT_FALSE(image.isNull()) << "image " << e.number << " at " << c.ratio;
            EXPECT_EQ(image.devicePixelRatio(), c.scale)
                << "image " << e.number << " at " << c.ratio;
            EXPECT_EQ(image.size(), QSize(e.width, e.height) * c.scale) << "image " << e.number;
            EXPECT_EQ(image.deviceIndependentSize().toSize(), QSize(e.width, e.height))
                << "image " << e.number << " at " << c.ratio;
            if (c.scale == 1) {
                EXPECT_EQ(image, single) << "image " << e.number << " at " << c.ratio;
            }
        }
    }
}

TEST(DenseSkin, MissingNumberGivesNoImageAtAnyRatio) {
    for (qreal ratio : {1.0, 2.0}) {
        EXPECT_TRUE(LoadSkinImage(806, ratio).isNull()) << ratio;
        EXPECT_TRUE(LoadSkinImage(-1, ratio).isNull()) << ratio;
    }
}

// Mean absolute difference per channel between the twice-size art halved (each 2 x 2 block
// averaged) and the 1x art.
double MeanDifferenceOfHalved(const QImage& twice, const QImage& single) {
    double sum = 0;
    for (int y = 0; y < single.height(); ++y) {
        for (int x = 0; x < single.width(); ++x) {
            int r = 0;
            int g = 0;
            int b = 0;
            for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
                const QRgb p = twice.pixel(2 * x + d.x(), 2 * y + d.y());
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
            }
            const QRgb s = single.pixel(x, y);
            sum += std::abs(r / 4.0 - qRed(s)) + std::abs(g / 4.0 - qGreen(s)) +
                   std::abs(b / 4.0 - qBlue(s));
        }
    }
    return sum / (3.0 * single.width() * single.height());
}

// The twice-size art is the same picture at the same place: a crop of the background taken at
// the wrong offset or a glyph drawn at the wrong size would leave the halved art far from the
// 1x art.
TEST(DenseSkin, TwiceSizeArtShowsTheSamePicture) {
    for (const auto& e : AllSkinImages()) {
        const QImage single = LoadJpgResource(e.number);
        const QImage twice = LoadSkinImage(e.number, 2.0);
        ASSERT_EQ(twice.size(), single.size() * 2) << "image " << e.number;
        EXPECT_LT(MeanDifferenceOfHalved(twice, single), 6.0) << "image " << e.number;
    }
}

// A folder of fixture images stands in for the compiled-in resources.
class SkinFolder : public ::testing::Test {
  protected:
    void Write(const QString& name, QSize size, QColor colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(m_dir.filePath(name), "JPG", 100)) << name.toStdString();
    }
    void WriteBytes(const QString& name, const QByteArray& bytes) {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QImage Load(int number, qreal ratio) const {
        return LoadSkinImageFrom(m_dir.path(), number, ratio);
    }

    QTemporaryDir m_dir;
};

TEST_F(SkinFolder, TwiceSizeArtOnlyWhenItFitsTheLayout) {
    Write(QStringLiteral("5.jpg"), {4, 3}, Qt::red);  // no twice-size art
    Write(QStringLiteral("6.jpg"), {4, 3}, Qt::red);
    Write(QStringLiteral("6@2x.jpg"), {8, 6}, Qt::blue);
    Write(QStringLiteral("7.jpg"), {4, 3}, Qt::red);
    Write(QStringLiteral("7@2x.jpg"), {9, 6}, Qt::blue);  // not twice the 1x size
    Write(QStringLiteral("8@2x.jpg"), {8, 6}, Qt::blue);  // no 1x art to lay out by
    Write(QStringLiteral("9.jpg"), {4, 3}, Qt::red);
    WriteBytes(QStringLiteral("9@2x.jpg"), QByteArray("\xFF\xD8 not a picture"));
    const struct {
        int number;
        qreal ratio;
        bool found;
        qreal imageRatio;
        bool blue;
    } cases[] = {
        {5, 1.0, true, 1, false},  {5, 2.0, true, 1, false}, {6, 1.0, true, 1, false},
        {6, 2.0, true, 2, true},   {7, 2.0, true, 1, false}, {8, 1.0, false, 0, false},
        {8, 2.0, false, 0, false}, {9, 2.0, true, 1, false},
    };
    for (const auto& c : cases) {
        const QImage image = Load(c.number, c.ratio);
        ASSERT_EQ(!image.isNull(), c.found) << c.number << " at " << c.ratio;
        if (!c.found)
            continue;
        EXPECT_EQ(image.devicePixelRatio(), c.imageRatio) << c.number << " at " << c.ratio;
        EXPECT_EQ(image.deviceIndependentSize().toSize(), QSize(4, 3)) << c.number;
        EXPECT_EQ(qBlue(image.pixel(1, 1)) > 200, c.blue) << c.number << " at " << c.ratio;
    }
}

// A widget rendered into a ratio-2 image of its logical size at ratio 2.
QImage RenderAtRatio(QWidget& widget, qreal ratio) {
    QImage target(widget.size() * ratio, QImage::Format_RGB32);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::magenta);
    widget.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    return target;
}

// Every device pixel of `rect` (in device pixels of `shown`) equals the pixel of `art` at the
// same place less `artOrigin`; reports the first one that does not.
::testing::AssertionResult ShowsArt(const QImage& shown, const QRect& rect, const QImage& art,
                                    QPoint artOrigin = {}) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb want = art.pixel(QPoint(x, y) - artOrigin);
            if (shown.pixel(x, y) != want) {
                return ::testing::AssertionFailure()
                       << "device pixel (" << x << ", " << y << ") is " << std::hex
                       << shown.pixel(x, y) << ", art " << want;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(DenseSkinControls, ButtonDrawsTheTwiceSizeArtPixelForPixel) {
    test::message_recorder parent;
    const auto& play = skin::kButtons[0];
    CUITrackLookButton button(play.id, &parent);
    const QSize size(play.rect.width, play.rect.height);
    button.resize(size);
    button.SetRegion(QRegion(QRect(QPoint(), size)));
    ASSERT_TRUE(button.SetImages(play.normal, play.hover, play.disabled, play.pressed));

    const QImage twice = LoadSkinImage(play.normal, 2.0);
    const QImage single = LoadJpgResource(play.normal);
    ASSERT_NE(twice, single.scaled(single.size() * 2)) << "the 2x art is not the 1x enlarged";
    const QImage shown = RenderAtRatio(button, 2.0);
    EXPECT_TRUE(ShowsArt(shown, shown.rect(), twice));
    EXPECT_EQ(button.size(), size);

    // Back on a ratio-1 device the 1x art returns.
    const QImage plain = RenderAtRatio(button, 1.0);
    EXPECT_TRUE(ShowsArt(plain, plain.rect(), single));
}

TEST(DenseSkinControls, SliderDrawsTheTwiceSizeChannelAndThumbAtTheSameLayout) {
    test::message_recorder parent;
    CBitmapSlider slider(skin::IDC_POSITION_SLIDER, &parent);
    ASSERT_TRUE(slider.SetBitmapChannel(723, 724));
    ASSERT_TRUE(slider.SetBitmapThumb(725, 726));
    slider.SetRange(0, 1000);
    slider.DrawFocusRect(false);
    slider.SetPos(500);  // thumb centre 615 * 500 / 1000 + 2 = 309, thumb 307..311
    ASSERT_EQ(slider.PixelOf(500), 309);

    const QImage shown = RenderAtRatio(slider, 2.0);
    EXPECT_EQ(slider.size(), QSize(620, 10));
    EXPECT_EQ(slider.PixelOf(500), 309) << "the layout stays in device-independent pixels";
    const QImage channel = LoadSkinImage(723, 2.0);
    const QImage filled = LoadSkinImage(724, 2.0);
    const QImage thumb = LoadSkinImage(725, 2.0);
    // Filled up to the thumb centre, the thumb over it, the empty channel after it.
    EXPECT_TRUE(ShowsArt(shown, QRect(0, 0, 2 * 307, 20), filled)) << "filled part";
    EXPECT_TRUE(ShowsArt(shown, QRect(2 * 307, 0, 10, 20), thumb, QPoint(2 * 307, 0))) << "thumb";
    EXPECT_TRUE(ShowsArt(shown, QRect(2 * 312, 0, 2 * (620 - 312), 20), channel)) << "empty part";
}

}  // namespace
}  // namespace zeb
