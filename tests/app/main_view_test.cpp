/*
 * Checks how the main view fetches and paints its background picture. The fixture hands the view a
 * loader that records each number asked for and returns a chosen image, so tests can compare
 * requests as well as painted pixels. The last two tests read the program's real JPG resources
 * instead.
 */
#include "app/main_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/main_frame.h"
#include "platform/jpg_resource.h"

namespace zeb {
namespace {

// Red and green wrap every 256 pixels, so pixel (300, 10) is (44, 10, 77) and a slightly shifted
// or scaled copy compares unequal.
QImage Pattern() {
    QImage image(1024, 768, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, 77));
    }
    return image;
}

class MainView : public testing::Test {
  protected:
    // The loader writes to m_asked through this, so it must not be called after the fixture is
    // gone.
    C_vela_eye_player_exe_view::image_loader Loader(QImage image) {
        return [this, image](int number) {
            m_asked.push_back(number);
            return image;
        };
    }
    std::vector<int> m_asked;
};

TEST_F(MainView, BackgroundIsMadeOnceOnTheFirstPaintAndDrawnWhole) {
    const QImage pattern = Pattern();
    C_vela_eye_player_exe_view view(nullptr, Loader(pattern));
    view.resize(1024, 768);
    EXPECT_TRUE(m_asked.empty());  // nothing before the first paint
    // QImage equality also compares formats, hence the conversion to the pattern's.
    const QImage first = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage second = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(m_asked, std::vector<int>{551});
    EXPECT_EQ(first, pattern);
    EXPECT_EQ(second, pattern);
}

TEST_F(MainView, MissingBackgroundIsLookedForOnceAndNotDrawn) {
    CMainFrame frame;
    frame.PreCreateWindow(QRect(0, 0, 1280, 1024));
    // Declared after its parent frame so it is destroyed first; otherwise the frame would delete a
    // stack object.
    C_vela_eye_player_exe_view view(&frame, Loader(QImage()));
    view.setGeometry(0, 0, 1024, 768);
    frame.show();
    QImage canvas(1024, 768, QImage::Format_RGB32);
    canvas.fill(qRgb(1, 2, 3));
    view.render(&canvas);
    // Rendering again proves that a null image is not asked for twice.
    view.render(&canvas);
    EXPECT_EQ(m_asked, std::vector<int>{551});
    EXPECT_EQ(canvas.pixel(500, 400), qRgb(1, 2, 3));
}

TEST_F(MainView, ProgramBackgroundResourceFillsTheView) {
    const QImage background = LoadJpgResource(551);
    ASSERT_FALSE(background.isNull());
    EXPECT_EQ(background.size(), QSize(1024, 768));
    C_vela_eye_player_exe_view view(nullptr);
    view.resize(1024, 768);
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, background.convertToFormat(QImage::Format_RGB32));
}

TEST(JpgResources, NumberedImagesAtTheirOwnSize) {
    EXPECT_EQ(LoadJpgResource(649).size(), QSize(320, 240));  // the idle picture
    EXPECT_TRUE(LoadJpgResource(1).isNull());                 // no such resource
}

}  // namespace
}  // namespace zeb
