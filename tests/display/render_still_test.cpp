// The still of the kept picture: the picture at its own size with the overlay at its fixed pixel
// positions, found in the rendered image by the white pixels of each outlined text.

#include <gtest/gtest.h>

#include <QColor>
#include <mutex>

#include "display/video_wnd.h"
#include "display_test_support.h"
#include "platform/locale.h"

namespace zeb {
namespace {

using test::AnyDrawn;
using test::FindText;
using test::yuv_picture;

// Renders stills through a real video window and looks in the pixels for the overlay. Each test
// builds a synthetic picture, gives it telemetry, shows it and takes the composed image, then
// either searches for a text's white pixels at a fixed position or checks that an area still has
// the picture's grey. The last test compares the bitmap form of the still with the image form. The
// search ignores the black outline, which has a test of its own.
bool Contains(const std::vector<QPoint>& found, QPoint at) {
    return std::find(found.begin(), found.end(), at) != found.end();
}

class RenderStill : public testing::Test {
  protected:
    // Runs for every test on a fresh fixture, so no test sees a picture kept by an earlier one.
    void SetUp() override {
        window.resize(640, 480);
        window.InitDisplay(0, nullptr);
    }

    // The still is made from the picture shown last, so the order of these two calls matters. The
    // planes point into the caller's yuv_picture, which has to outlive this call.
    QImage Render(decoded_picture pic) {
        window.ShowPicture(pic, 0);
        return window.RenderStill();
    }

    // A plain grey picture with the telemetry of the checks.
    decoded_picture Telemetry(yuv_picture& p) {
        decoded_picture d = p.Picture();
        // The three samples land in different columns: 0xF0 reads -256.0 at offset 7, 0x10 reads
        // 256.0 at offset 11, and 0 reads 0.0 at offset 25.
        d.g_x = 0xF0;
        d.g_y = 0x10;
        d.g_z = 0;
        d.speed = 1.9;
        d.latitude = 37.5;
        d.longitude = -0.5;
        return d;
    }

    CVideoWnd window;
};

TEST_F(RenderStill, overlayItemsSitAtTheirPixelPositionsWhateverThePictureSize) {
    const struct {
        const char* text;
        QPoint at;
    } items[] = {
        {"Latitude = 37\u00B030' 0\"", {5, 38}},
        {"Longitude = 0\u00B0-30' 0\"", {5, 54}},
        {"1/1000G ", {320, 6}},
        {"X=", {382, 6}},
        {"-256.0 ", {407, 6}},  // offset 7
        {"Y=", {450, 6}},
        {"256.0 ", {481, 6}},  // offset 11
        {"Z=", {520, 6}},
        {"0.0 ", {565, 6}},  // offset 25
        {"1.9km/h 1.2m/h", {477, 22}},
    };
    // The same coordinates are expected at both sizes, so an overlay scaled with the picture would
    // fail at 1280x1024.
    for (QSize size : {QSize(640, 480), QSize(1280, 1024)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        yuv_picture p(size.width(), size.height());
        const QImage still = Render(Telemetry(p));
        ASSERT_EQ(still.size(), size);
        for (const auto& item : items) {
            const std::vector<QPoint> found = FindText(still, QString::fromUtf8(item.text));
            // Tests for membership, not for a single match: the search lists every place where all
            // the white pixels of the text happen to be white.
            EXPECT_TRUE(Contains(found, item.at))
                << item.text << " not at " << item.at.x() << "," << item.at.y() << " ("
                << found.size() << " places found)";
        }
    }
}

TEST_F(RenderStill, dateAndTimeInTheLocalePicturesWidenedToFullYearsAndTwoDigitHours) {
    const QString short_date = ShortDatePicture(SystemDefaultLocale());
    // The expected strings hold only for this date pattern; another locale may order or separate
    // the parts differently.
    if (short_date != QStringLiteral("M/d/yy"))
        GTEST_SKIP() << "the exact texts are checked in the C locale (LC_ALL=C); here "
                     << short_date.toStdString();
    yuv_picture p(640, 480);
    // The fields run year, month, weekday, day, so the 4 after the month is Thursday and the 2 is
    // the day.
    const QImage still = Render(Telemetry(p));  // 2024-05-02 14:10:30, a Thursday
    EXPECT_TRUE(Contains(FindText(still, QStringLiteral("5/2/2024 Thu")), QPoint(5, 6)));
    EXPECT_TRUE(Contains(FindText(still, QStringLiteral("02:10:30 PM")), QPoint(5, 22)));
}

TEST_F(RenderStill, textIsOutlinedInBlackAroundWhite) {
    yuv_picture p(640, 480);
    const QImage still = Render(Telemetry(p));
    int white = 0;
    // The range stops one pixel short of the left, right and top edges, so the 3x3 neighbourhood
    // read below stays inside the image.
    for (int y = 1; y < 80; ++y)
        for (int x = 1; x < 639; ++x) {
            if (!test::IsWhite(still.pixel(x, y)))
                continue;
            ++white;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QRgb n = still.pixel(x + dx, y + dy);
                    // The picture is plain grey, so a grey neighbour means that white text touches
                    // the background without an outline.
                    ASSERT_TRUE(test::IsWhite(n) || test::IsBlack(n))
                        << "a white pixel at " << x << "," << y << " without its black border";
                }
        }
    // Without this count the loop would also pass on a still with no text at all.
    EXPECT_GT(white, 200);
}

TEST_F(RenderStill, positionLinesHiddenWithoutAFixTheRestStays) {
    const struct { double lat, lon; } cases[] = {{0, -0.5}, {37.5, 0}, {-9.0, -0.5}, {37.5, -9.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lon);
        yuv_picture p(640, 480);
        decoded_picture pic = Telemetry(p);
        pic.latitude = c.lat;
        pic.longitude = c.lon;
        const QImage still = Render(pic);
        // Samples bare picture far below the overlay, so the check needs no assumption about how
        // the YUV grey converts to RGB.
        const QRgb grey = still.pixel(320, 400);
        // The area covers rows 42 to 71 and ends at column 299, which takes in both position lines
        // but stays left of the G label at 320.
        EXPECT_FALSE(AnyDrawn(still, QRect(0, 42, 300, 30), grey)) << "no position lines";
        EXPECT_TRUE(Contains(FindText(still, QStringLiteral("1/1000G ")), QPoint(320, 6)));
        EXPECT_TRUE(Contains(FindText(still, QStringLiteral("1.9km/h 1.2m/h")), QPoint(477, 22)));
    }
}

TEST_F(RenderStill, speedTextOnlyAboveOneKnot) {
    // A null text marks a speed that must leave its place on the second line empty.
    const struct {
        double knots;
        const char* text;
    } cases[] = {{1.0, nullptr}, {0.5, nullptr}, {1.9, "1.9km/h 1.2m/h"}, {2.5, "3.7km/h 2.3m/h"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knots);
        yuv_picture p(640, 480);
        decoded_picture pic = Telemetry(p);
        pic.speed = c.knots;
        const QImage still = Render(pic);
        const QRgb grey = still.pixel(320, 400);
        if (c.text)
            EXPECT_TRUE(Contains(FindText(still, QString::fromLatin1(c.text)), QPoint(477, 22)));
        else
            EXPECT_FALSE(AnyDrawn(still, QRect(470, 26, 170, 14), grey));
    }
}

TEST_F(RenderStill, bottomUpBitmapHasThePictureAndOverlay) {
    // Brightness follows the column and blue the row, so a flipped, mirrored or channel-swapped
    // bitmap differs from the still.
    yuv_picture p = yuv_picture::Gradient(320, 240);
    const QImage still = Render(Telemetry(p));
    // A row is 320 x 3 = 960 bytes, already a multiple of four, so no row padding enters the
    // arithmetic. The 16 extra bytes catch writes past the end.
    std::vector<uint8_t> dib(size_t(320) * 240 * 3 + 16, 0xAB);
    ASSERT_TRUE(window.RenderStill(dib.data()));
    for (QPoint at : {QPoint(0, 0), QPoint(10, 10), QPoint(319, 239), QPoint(100, 200)}) {
        // Rows are stored from the bottom up: image row 0 is at bitmap row 239, and the bottom
        // right pixel (319, 239) starts at byte 957. Each pixel is blue, green, red.
        const uint8_t* px = &dib[(size_t(239 - at.y()) * 320 + at.x()) * 3];
        EXPECT_EQ(QColor(px[2], px[1], px[0]).rgb(), still.pixel(at)) << at.x() << "," << at.y();
    }
    EXPECT_EQ(dib[320 * 240 * 3], 0xAB) << "nothing written past width x height x 3";
    // With the picture forgotten, the call must return false and leave the buffer alone, which is
    // why 16 bytes are enough here.
    window.ClearPicture();
    std::vector<uint8_t> untouched(16, 0xCD);
    EXPECT_FALSE(window.RenderStill(untouched.data()));
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0xCD));
}

}  // namespace
}  // namespace zeb
