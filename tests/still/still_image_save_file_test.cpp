// The still writer on synthetic bottom-up pictures: the BMP's bytes, the JPEG as other decoders
// read it, refused arguments, and failed writes that must leave no file behind.

#include "display/still_image_save_file.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QFileInfo>

#include "common/file_size_limit.h"
#include "still_test_support.h"

namespace zeb {
namespace {

using testing::Le;
using testing::PatternBottomUp;
using testing::PatternColour;
using testing::PatternImage;
using testing::Quoted;
using testing::ReadAll;
using testing::RunCommand;
using testing::scratch_folder;

// Feeds synthetic bottom-up blue-green-red buffers to the still writer and judges the files it
// leaves on disk. The BMP is checked byte by byte and then through Qt and FFmpeg, the JPEG through
// ImageMagick and Qt, so an error shared by writer and test would still show. The later tests
// cover refusals and failed writes, where the return value and the absence of a file are checked
// together. Save wraps a fresh writer for each call; tests that need the writer itself or a raw
// pointer call it directly.
bool Save(const QString& path, const std::vector<uint8_t>& data, int width, int height,
          int quality = kStillJpegQuality) {
    c_still_image_save_file writer;
    return writer.save(path, data.data(), int(data.size()), width, height, quality);
}

// ---- BMP ----

struct bmp_case {
    int width;
    int height;
};
// GoogleTest finds this overload by argument type, so a failing case is shown as "33 x 7" instead
// of raw bytes.
void PrintTo(const bmp_case& c, std::ostream* os) {
    *os << c.width << " x " << c.height;
}

class BmpLayout : public ::testing::TestWithParam<bmp_case> {};

TEST_P(BmpLayout, headerAndPaddedBottomUpRowsMatchThePicture) {
    const auto [width, height] = GetParam();
    scratch_folder dir;
    // The upper-case extension also shows that the choice of BMP ignores case.
    const QString path = dir.file("shot.BMP");
    const auto data = PatternBottomUp(width, height);
    ASSERT_TRUE(Save(path, data, width, height));

    const QByteArray f = ReadAll(path);
    const int row = width * 3;
    // Rounds the row up to a multiple of 4, as BMP requires: width 33 gives 99 bytes, stored as
    // 100; width 640 gives 1920 and stays as it is.
    const int padded = (row + 3) / 4 * 4;
    // 58 is the 14-byte file header, the 40-byte info header and four more zero bytes before the
    // pixels. A 1 x 1 picture thus takes 58 + 4 = 62 bytes.
    ASSERT_EQ(f.size(), 58 + padded * height);
    EXPECT_EQ(f.left(2), QByteArray("BM"));
    EXPECT_EQ(Le(f, 2, 4), uint32_t(58 + padded * height));  // file size
    EXPECT_EQ(Le(f, 6, 4), 0u);                              // reserved
    EXPECT_EQ(Le(f, 10, 4), 58u);                            // pixel data offset
    EXPECT_EQ(Le(f, 14, 4), 40u);
    EXPECT_EQ(Le(f, 18, 4), uint32_t(width));
    EXPECT_EQ(Le(f, 22, 4), uint32_t(height));  // positive: bottom-up
    EXPECT_EQ(Le(f, 26, 2), 1u);
    EXPECT_EQ(Le(f, 28, 2), 24u);
    EXPECT_EQ(Le(f, 30, 4), 0u);  // BI_RGB
    EXPECT_EQ(Le(f, 34, 4), uint32_t(padded * height));
    // Covers the remaining info header fields at 38 to 50 and, at 54, the four extra bytes in
    // front of the pixels.
    for (int offset = 38; offset < 58; offset += 4)
        EXPECT_EQ(Le(f, offset, 4), 0u) << "offset " << offset;

    // Every row as given, in the given (bottom-up) order, then zero padding.
    for (int r = 0; r < height; ++r) {
        const QByteArray got = f.mid(58 + r * padded, row);
        // The source rows are packed without padding, so they are found at r * row, while the
        // file's rows are found at r * padded.
        const QByteArray want(reinterpret_cast<const char*>(&data[size_t(r) * row]), row);
        ASSERT_EQ(got, want) << "row " << r;
        for (int p = row; p < padded; ++p)
            ASSERT_EQ(f[58 + r * padded + p], '\0') << "row " << r;
    }
}

// Widths of each remainder modulo 4 (a multiple of 4 needs no padding at all).
INSTANTIATE_TEST_SUITE_P(Widths, BmpLayout,
                         ::testing::Values(bmp_case{640, 480}, bmp_case{33, 7}, bmp_case{34, 5},
                                           bmp_case{35, 3}, bmp_case{1, 1}));

TEST(BmpDecoding, oddWidthReadsUprightInQt) {
    scratch_folder dir;
    const QString path = dir.file("odd.bmp");
    ASSERT_TRUE(Save(path, PatternBottomUp(37, 23), 37, 23));
    QImage read(path);
    ASSERT_FALSE(read.isNull());
    // PatternImage is built from the top down, so equality proves that both the row order and the
    // channel order survive the round trip.
    EXPECT_EQ(read.convertToFormat(QImage::Format_RGB888), PatternImage(37, 23));
}

TEST(BmpDecoding, oddWidthReadsUprightInFfmpeg) {
    scratch_folder dir;
    const QString path = dir.file("odd.bmp");
    const int width = 37, height = 23;
    ASSERT_TRUE(Save(path, PatternBottomUp(width, height), width, height));
    int status = -1;
    // FFmpeg writes raw top-down RGB with no padding; its messages are dropped so that only pixels
    // arrive in the string.
    const std::string rgb = RunCommand(
        "ffmpeg -v error -i " + Quoted(path) + " -f rawvideo -pix_fmt rgb24 - 2>/dev/null",
        &status);
    ASSERT_EQ(status, 0);
    const QImage want = PatternImage(width, height);
    ASSERT_EQ(rgb.size(), size_t(width * height * 3));
    // Compared row by row because the strides differ: the raw output has 37 * 3 = 111 bytes a row,
    // while QImage aligns its scan lines to 112.
    for (int y = 0; y < height; ++y)
        ASSERT_EQ(std::memcmp(rgb.data() + y * width * 3, want.constScanLine(y), width * 3), 0)
            << "row " << y;
}

// ---- JPEG ----

// Blocks of flat colour, top half different from bottom half, as a bottom-up buffer.
std::vector<uint8_t> QuadrantsBottomUp(int width, int height, const QColor (&quadrant)[4]) {
    std::vector<uint8_t> out(size_t(width) * height * 3);
    for (int r = 0; r < height; ++r) {
        // Buffer row 0 is the bottom of the picture, so r = 0 maps to y = height - 1.
        const int y = height - 1 - r;
        for (int x = 0; x < width; ++x) {
            // The index is 2 for the lower half plus 1 for the right half. In a 64 x 64 picture, x
            // = 48 and y = 16 give 1, the top right colour.
            const QColor& c = quadrant[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            uint8_t* p = &out[(size_t(r) * width + x) * 3];
            p[0] = uint8_t(c.blue());
            p[1] = uint8_t(c.green());
            p[2] = uint8_t(c.red());
        }
    }
    return out;
}

TEST(JpegStill, identifyReadsQuality70BaselineAnd420Sampling) {
    scratch_folder dir;
    const QString path = dir.file("shot.jpg");
    ASSERT_TRUE(Save(path, PatternBottomUp(64, 48), 64, 48));
    const std::string info = RunCommand("identify -verbose " + Quoted(path));
    EXPECT_NE(info.find("Format: JPEG"), std::string::npos) << info;
    EXPECT_NE(info.find("Quality: 70"), std::string::npos) << info;
    // 2x2 for luma against 1x1 for both chroma parts means chroma is halved in each direction,
    // which is 4:2:0.
    EXPECT_NE(info.find("jpeg:sampling-factor: 2x2,1x1,1x1"), std::string::npos) << info;
    EXPECT_NE(info.find("Geometry: 64x48+0+0"), std::string::npos) << info;
    EXPECT_NE(info.find("Interlace: None"), std::string::npos) << info;
    // Baseline: a start-of-frame marker SOF0 and no other.
    const QByteArray f = ReadAll(path);
    // A byte search works because JPEG puts a zero after an FF byte in its coded picture data, so
    // FF C0 does not turn up there by chance.
    EXPECT_TRUE(f.contains(QByteArray("\xFF\xC0", 2)));
    EXPECT_FALSE(f.contains(QByteArray("\xFF\xC1", 2)));
    EXPECT_FALSE(f.contains(QByteArray("\xFF\xC2", 2)));
}

TEST(JpegStill, coloursAndTopRowReadBackByImageMagick) {
    scratch_folder dir;
    const QString path = dir.file("name.png");  // not ".bmp": a JPEG under the name given
    // With 4:2:0 a coding unit covers 16 x 16 pixels. The halves meet at 32, a multiple of 16, so
    // no unit mixes two colours.
    const int width = 64, height = 64;
    const QColor quadrant[4] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(20, 40, 210),
                                QColor(240, 240, 40)};
    ASSERT_TRUE(Save(path, QuadrantsBottomUp(width, height, quadrant), width, height));
    EXPECT_TRUE(ReadAll(path).startsWith(QByteArray("\xFF\xD8\xFF", 3)));
    int status = -1;
    // The "jpeg:" prefix fixes the decoder, which the .png ending would otherwise contradict.
    const std::string rgb =
        RunCommand("convert 'jpeg:" + path.toStdString() + "' -depth 8 rgb:-", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(rgb.size(), size_t(width * height * 3));
    // The centre of each quadrant, away from the colour edges.
    const int xs[2] = {width / 4, 3 * width / 4};
    const int ys[2] = {height / 4, 3 * height / 4};
    for (int q = 0; q < 4; ++q) {
        // q counts along the rows: q = 1 samples (48, 16) and q = 2 samples (16, 48), the same
        // order as QuadrantsBottomUp uses.
        const int x = xs[q % 2], y = ys[q / 2];
        const auto* p = reinterpret_cast<const uint8_t*>(rgb.data()) + (y * width + x) * 3;
        // JPEG is lossy and converts colours with rounding, so a few levels of difference are
        // accepted; a swapped red and blue would miss by far more.
        EXPECT_NEAR(p[0], quadrant[q].red(), 6) << "quadrant " << q;
        EXPECT_NEAR(p[1], quadrant[q].green(), 6) << "quadrant " << q;
        EXPECT_NEAR(p[2], quadrant[q].blue(), 6) << "quadrant " << q;
    }
}

TEST(JpegStill, largePictureSpanningSeveralBuffersDecodesInQt) {
    scratch_folder dir;
    const QString path = dir.file("big.jpg");
    const int width = 1280, height = 1024;
    // Noise compresses badly, so the encoder fills its 300 KB buffer more than once.
    std::vector<uint8_t> data(size_t(width) * height * 3);
    uint32_t seed = 12345;
    for (auto& b : data) {
        // Unsigned arithmetic wraps modulo 2^32, and the fixed seed gives the same noise on every
        // run. The top byte is used because the low bits of such a generator repeat after short
        // periods.
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    ASSERT_TRUE(Save(path, data, width, height, 95));
    // More than 614400 bytes means that two full buffers were written out and a third was begun.
    EXPECT_GT(QFileInfo(path).size(), 307200 * 2);
    const QImage read(path);
    EXPECT_EQ(read.size(), QSize(width, height));
}

// ---- refused arguments ----

TEST(StillSave, refusesArgumentsThatCannotDescribeAPicture) {
    scratch_folder dir;
    const auto data = PatternBottomUp(8, 4);
    // 8 * 3 * 4 = 96 bytes. The two short cases below pass 95 and 72, so even a single missing
    // byte must be refused.
    const int full = int(data.size());
    struct refused {
        const char* what;
        const void* data;
        int size;
        int width;
        int height;
    } cases[] = {
        {"null data", nullptr, full, 8, 4},
        {"zero height", data.data(), full, 8, 0},
        {"negative height", data.data(), full, 8, -4},
        {"zero width", data.data(), full, 0, 4},
        {"short buffer", data.data(), full - 1, 8, 4},
        {"buffer of one row too few", data.data(), full - 8 * 3, 8, 4},
        {"zero size", data.data(), 0, 8, 4},
    };
    for (const char* ext : {".jpg", ".bmp"}) {
        for (const auto& c : cases) {
            const QString path = dir.file(QString::fromLatin1(c.what) + QLatin1String(ext));
            c_still_image_save_file writer;
            EXPECT_FALSE(writer.save(path, c.data, c.size, c.width, c.height, 70)) << c.what << ext;
            // The size passed in stays readable after a refusal, for example 95 for the short
            // buffer.
            EXPECT_EQ(writer.data_size(), c.size);
            // Refusal has to come before the file is created, or be followed by its removal; an
            // empty file would also take up the name.
            EXPECT_FALSE(QFileInfo::exists(path)) << c.what << ext;
        }
    }
}

TEST(StillSave, neverOverwritesAnExistingFileOrLink) {
    scratch_folder dir;
    const auto data = PatternBottomUp(8, 4);
    for (const char* name : {"kept.jpg", "kept.bmp"}) {
        const QString path = dir.file(QString::fromLatin1(name));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("precious");
        }
        // The content is compared as well as the result, since a writer that truncated first and
        // failed later would also return false.
        EXPECT_FALSE(Save(path, data, 8, 4)) << name;
        EXPECT_EQ(ReadAll(path), QByteArray("precious")) << name;
    }
    // A dangling link must not be followed into creating its target.
    const QString link = dir.file("link.jpg");
    const QString target = dir.file("target.jpg");
    // The target does not exist, so a plain create through the link would succeed and make
    // target.jpg.
    ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    EXPECT_FALSE(Save(link, data, 8, 4));
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(StillSave, nameThatCannotBeCreatedFails) {
    scratch_folder dir;
    const auto data = PatternBottomUp(8, 4);
    EXPECT_FALSE(Save(dir.file("missing/folder.jpg"), data, 8, 4));
    EXPECT_FALSE(Save(QString(), data, 8, 4));
    EXPECT_FALSE(Save(dir.path(), data, 8, 4));  // a folder
}

// ---- failed writes ----

// Saves in a child process whose files may not grow beyond `limit` bytes (writes then fail
// with EFBIG instead of killing it). Exit status: 0 save failed, 1 save reported success.
int SaveUnderFileSizeLimit(const QString& path, const std::vector<uint8_t>& data, int width,
                           int height, rlim_t limit) {
    // The limit applies to a whole process, so it is set in a child and the test's own files stay
    // unaffected. The result comes back as an exit status because the child's memory is not
    // shared.
    return test_support::run_with_file_size_limit(
               limit,
               [&] {
                   c_still_image_save_file writer;
                   const bool ok =
                       writer.save(path, data.data(), int(data.size()), width, height, 70);
                   return ok ? 1 : 0;
               })
        .exit_code;
}

TEST(StillSave, writeFailureReportsFalseAndLeavesNoFile) {
    scratch_folder dir;
    const int width = 1280, height = 1024;
    std::vector<uint8_t> noise(size_t(width) * height * 3);
    uint32_t seed = 99;
    for (auto& b : noise) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    struct limited {
        const char* name;
        rlim_t limit;
    } cases[] = {
        {"header.bmp", 0},       // the first write fails
        {"rows.bmp", 100000},    // a row write fails
        {"first.jpg", 0},        // the final flush fails
        {"buffer.jpg", 100000},  // emptying the full buffer fails
        {"second.jpg", 400000},  // the second buffer fails
    };
    for (const auto& c : cases) {
        const QString path = dir.file(QString::fromLatin1(c.name));
        EXPECT_EQ(SaveUnderFileSizeLimit(path, noise, width, height, c.limit), 0) << c.name;
        // Part of the data may already be on disk when a write fails, so the writer has to remove
        // the file it created.
        EXPECT_FALSE(QFileInfo::exists(path)) << c.name;
    }
    // The same pictures without a limit are written, so the limit is what failed them.
    EXPECT_EQ(SaveUnderFileSizeLimit(dir.file("free.jpg"), noise, width, height, RLIM_INFINITY), 1);
    EXPECT_EQ(SaveUnderFileSizeLimit(dir.file("free.bmp"), noise, width, height, RLIM_INFINITY), 1);
}

}  // namespace
}  // namespace zeb
