// The overlay a burn-in export draws: the video window's own, pixel for pixel, and in an
// exported clip where the window draws it, checked from outside against a copy of the same clip.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "display/burn_in_overlay.h"
#include "display/video_wnd.h"
#include "display_test_support.h"
#include "export/clip_export.h"
#include "export/clip_test_support.h"
#include "export/export_test_support.h"

namespace zeb {
namespace {

using exporting::frame_telemetry;
using exporting::testing::run_command;
using exporting::testing::shell_quoted;
using test::yuv_picture;

frame_telemetry TelemetryOf(const decoded_picture& d) {
    frame_telemetry t;
    t.date_time = d.date_time;
    t.g_x = d.g_x;
    t.g_y = d.g_y;
    t.g_z = d.g_z;
    t.speed = d.speed;
    t.latitude = d.latitude;
    t.longitude = d.longitude;
    return t;
}

// Every item the window can show: a fix, a speed above one knot, G values of every width.
TEST(BurnInOverlay, drawsTheVideoWindowsOverlayPixelForPixelWithinItsBand) {
    CVideoWnd window;
    for (QSize size : {QSize(640, 480), QSize(1280, 1024)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        window.InitDisplay(0, nullptr);
        yuv_picture p(size.width(), size.height());
        decoded_picture d = p.Picture();
        d.g_x = 0xF0;
        d.g_y = 0x7F;
        d.g_z = 0x40;
        d.speed = 31.3;
        d.latitude = 37.5125;
        d.longitude = -122.25;
        window.ShowPicture(d, 0);
        const QImage still = window.RenderStill();
        ASSERT_EQ(still.size(), size);
        const QRgb grey = still.pixel(size.width() - 1, size.height() - 1);

        burn_in_overlay overlay;
        QImage mine(size, QImage::Format_RGB32);
        mine.fill(grey);
        overlay.DrawOn(mine, TelemetryOf(d));
        EXPECT_EQ(mine, still) << "the same items, font and outline at the same pixels";

        // What the export hands over is the band alone; nothing is drawn below it.
        const int rows = overlay.band_rows(size.width(), size.height());
        ASSERT_GT(rows, 0);
        ASSERT_LT(rows, size.height());
        QImage band(size.width(), rows, QImage::Format_RGB32);
        band.fill(grey);
        overlay.draw({band.bits(), band.width(), band.height(), int(band.bytesPerLine())},
                     TelemetryOf(d));
        EXPECT_EQ(band, still.copy(0, 0, size.width(), rows));
        EXPECT_FALSE(
            test::AnyDrawn(still, QRect(0, rows, size.width(), size.height() - rows), grey));
    }
}

// The decoded pictures of a file as RGB32 images.
std::vector<QImage> DecodedImages(const std::string& file, const std::string& raw, int w, int h) {
    exporting::testing::command_result r =
        run_command("ffmpeg -nostdin -v error -y -i " + shell_quoted(file) +
                    " -map 0:v -vsync passthrough -f rawvideo -pix_fmt bgra " + shell_quoted(raw));
    EXPECT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> bytes = exporting::testing::file_bytes(raw);
    std::vector<QImage> images;
    const size_t n = size_t(w) * size_t(h) * 4;
    for (size_t at = 0; at + n <= bytes.size(); at += n) {
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            std::memcpy(image.scanLine(y), bytes.data() + at + size_t(y) * size_t(w) * 4,
                        size_t(w) * 4);
        }
        images.push_back(image);
    }
    return images;
}

// Mean absolute difference of the colour channels over the pixels where `mask` differs from
// `base` (inside) or over the rows from `top` down (outside the overlay).
struct difference {
    double inside = 0;
    double below = 0;
};

difference Compare(const QImage& a, const QImage& b, const QImage& mask, const QImage& base,
                   int top) {
    auto channels = [](QRgb x, QRgb y) {
        return std::abs(qRed(x) - qRed(y)) + std::abs(qGreen(x) - qGreen(y)) +
               std::abs(qBlue(x) - qBlue(y));
    };
    double inside = 0, below = 0;
    int64_t n_inside = 0, n_below = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const int d = channels(a.pixel(x, y), b.pixel(x, y));
            if (y >= top) {
                below += d;
                ++n_below;
            } else if (mask.pixel(x, y) != base.pixel(x, y)) {
                inside += d;
                ++n_inside;
            }
        }
    }
    return {n_inside > 0 ? inside / double(3 * n_inside) : -1,
            n_below > 0 ? below / double(3 * n_below) : -1};
}

// Each burnt-in picture is its copy's picture with the window's overlay of that frame drawn on,
// up to the encoder's loss; the copy's own picture is far from it where the overlay is.
TEST(BurnInOverlay, anExportedClipCarriesTheOverlayWhereTheWindowDrawsIt) {
    exporting::log_media_errors_only();
    exporting::testing::temp_folder dir;
    gen::recording_manifest m;
    gen::recording_plan plan = gen::simple_plan(3, 15, 15);
    plan.groups[0].gps = gen::gps_kind::none;  // the position lines come with the second group
    const std::string cpd = exporting::testing::make_recording(dir, "r.cpd", plan, &m);
    burn_in_overlay overlay;
    exporting::clip_options options;
    options.format = exporting::clip_format::matroska;
    options.burn_in = true;
    options.overlay = &overlay;
    ASSERT_TRUE(exporting::export_clip({cpd}, {}, dir / "burnt.mkv", options).ok());
    exporting::clip_options copied;
    copied.format = options.format;
    ASSERT_TRUE(exporting::export_clip({cpd}, {}, dir / "copy.mkv", copied).ok());

    const std::vector<QImage> burnt = DecodedImages(dir / "burnt.mkv", dir / "b.raw", 640, 480);
    const std::vector<QImage> copy = DecodedImages(dir / "copy.mkv", dir / "c.raw", 640, 480);
    ASSERT_EQ(burnt.size(), size_t(m.total_frames()));
    ASSERT_EQ(copy.size(), burnt.size());
    const int band = overlay.band_rows(640, 480);
    size_t i = 0;
    for (const gen::group_info& g : m.groups) {
        for (const gen::frame_info& f : g.frames) {
            SCOPED_TRACE(i);
            frame_telemetry t;
            t.date_time = g.date_time;
            t.g_x = f.g_x;
            t.g_y = f.g_y;
            t.g_z = f.g_z;
            t.speed = g.speed;
            t.latitude = g.latitude;
            t.longitude = g.longitude;
            QImage want = copy[i];
            overlay.DrawOn(want, t);
            const difference to_want = Compare(burnt[i], want, want, copy[i], band);
            const difference to_copy = Compare(copy[i], want, want, copy[i], band);
            EXPECT_LT(to_want.inside, 12) << "the overlay, up to the encoder's loss";
            EXPECT_GT(to_copy.inside, 60) << "a copy has no overlay there";
            EXPECT_LT(to_want.below, 2) << "the rest of the picture as decoded";
            // The burnt picture is its own frame's, not a neighbour's.
            for (size_t other : {i - 1, i + 1}) {
                if (other < copy.size()) {
                    EXPECT_LT(to_want.below,
                              Compare(burnt[i], copy[other], want, want, band).below);
                }
            }
            ++i;
        }
    }
}

}  // namespace
}  // namespace zeb
