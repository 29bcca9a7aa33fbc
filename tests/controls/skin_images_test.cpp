// The compiled-in skin images: each exists and has exactly the size of the control it skins,
// and the background carries the grounds of the labels and the list placed over it.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "controls/skin_layout.h"
#include "platform/jpg_resource.h"
#include "skin_image_list.h"

namespace zeb {
namespace {

using test::AllSkinImages;

TEST(SkinImages, EveryImageHasTheSizeOfItsControl) {
    const auto all = AllSkinImages();
    ASSERT_EQ(all.size(), 70u);
    for (const auto& e : all) {
        const QImage image = LoadJpgResource(e.number);
        ASSERT_FALSE(image.isNull()) << "image " << e.number;
        EXPECT_EQ(image.width(), e.width) << "image " << e.number;
        EXPECT_EQ(image.height(), e.height) << "image " << e.number;
    }
}

TEST(SkinImages, SizesOfTheLayoutTable) {
    const struct {
        int number;
        int width;
        int height;
    } cases[] = {
        {723, 620, 10}, {724, 620, 10}, {760, 157, 10}, {766, 157, 10},
        {725, 5, 10},   {762, 5, 10},   {768, 5, 10},   {713, 33, 33},
        {734, 33, 33},  {717, 13, 17},  {721, 14, 17},  {690, 36, 33},
        {686, 50, 37},  {702, 19, 23},  {747, 18, 12},  {771, 18, 16},
    };
    for (const auto& c : cases) {
        const QImage image = LoadJpgResource(c.number);
        EXPECT_EQ(image.size(), QSize(c.width, c.height)) << "image " << c.number;
    }
}

TEST(SkinImages, MissingNumberGivesNoImage) {
    EXPECT_TRUE(LoadJpgResource(806).isNull());
    EXPECT_TRUE(LoadJpgResource(-1).isNull());
}

// Every pixel of the rectangle is within 2 of the grey level (JPEG leaves flat areas exact or
// nearly so); reports the first pixel that is not.
::testing::AssertionResult IsGround(const QImage& image, skin::rect_px r, int level) {
    for (int y = r.top; y < r.top + r.height; ++y) {
        for (int x = r.left; x < r.left + r.width; ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - level) > 2 || std::abs(qGreen(p) - level) > 2 ||
                std::abs(qBlue(p) - level) > 2) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is (" << qRed(p) << ", " << qGreen(p)
                       << ", " << qBlue(p) << "), ground " << level;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(SkinImages, BackgroundCarriesTheLabelGrounds) {
    const QImage bg = LoadJpgResource(skin::kBackgroundImage);
    ASSERT_FALSE(bg.isNull());
    EXPECT_TRUE(IsGround(bg, skin::kReadoutRow, skin::kReadoutGround));
    EXPECT_TRUE(IsGround(bg, skin::kChart, skin::kReadoutGround));
    EXPECT_TRUE(IsGround(bg, skin::kElapsedTrack, skin::kDeckGround));
    EXPECT_TRUE(IsGround(bg, skin::kLatLongRow, skin::kDeckGround));
    EXPECT_TRUE(IsGround(bg, skin::kRecordList, skin::kListGround));
}

// White text needs a dark ground: the clear labels sit on nothing lighter than grey 80.
TEST(SkinImages, ClearLabelsSitOnDarkGround) {
    const QImage bg = LoadJpgResource(skin::kBackgroundImage);
    ASSERT_FALSE(bg.isNull());
    for (const auto& r :
         {skin::kListTitle, skin::kListCaptions, skin::kGpsIndicator, skin::kVersion}) {
        int brightest = 0;
        for (int y = r.top; y < std::min(r.top + r.height, bg.height()); ++y) {
            for (int x = r.left; x < r.left + r.width; ++x) {
                brightest = std::max(brightest, qGray(bg.pixel(x, y)));
            }
        }
        EXPECT_LT(brightest, 80) << "label at " << r.left << ", " << r.top;
    }
}

// Buttons and channels are painted over their crop of the background: their edges match it,
// so no button shows as a box.
TEST(SkinImages, ButtonsAndChannelsBlendIntoTheBackground) {
    const QImage bg = LoadJpgResource(skin::kBackgroundImage);
    ASSERT_FALSE(bg.isNull());
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
               std::abs(qBlue(a) - qBlue(b)) <= 3;
    };
    for (const auto& b : skin::kButtons) {
        const QImage image = LoadJpgResource(b.normal);
        const int right = b.rect.width - 1;
        const int bottom = b.rect.height - 1;
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
            const QPoint onBackground = corner + QPoint(b.rect.left, b.rect.top);
            EXPECT_TRUE(near(image.pixel(corner), bg.pixel(onBackground)))
                << "button " << b.id << " corner " << corner.x() << ", " << corner.y();
        }
    }
    for (const auto& s : skin::kSliders) {
        for (int n : {s.channel, s.channel_active}) {
            const QImage image = LoadJpgResource(n);
            for (int x = 0; x < s.rect.width; x += 7) {
                EXPECT_TRUE(near(image.pixel(x, 0), bg.pixel(s.rect.left + x, s.rect.top)))
                    << "channel " << n << " at " << x;
            }
        }
    }
}

}  // namespace
}  // namespace zeb
