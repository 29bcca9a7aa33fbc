// The muxer's output into an output_file: the muxer's writes, seeks past the end and rewrites
// land where they say; a picture expected from a mapping is written with lengths for its start
// codes, only when the muxer writes exactly its bytes, and never with offsets that do not fit it.

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <vector>

#include "export/export_test_support.h"
#include "export/muxer_output.h"
#include "export/output_file.h"

namespace zeb::exporting {
namespace {

using bytes = std::vector<uint8_t>;
using testing::temp_folder;

struct muxer_fixture {
    temp_folder dir;
    std::string path = dir / "out.mp4";
    output_file file;
    AVFormatContext* ctx = nullptr;
    muxer_fixture() {
        EXPECT_TRUE(file.create(path, false));
        EXPECT_GE(avformat_alloc_output_context2(&ctx, nullptr, "mp4", path.c_str()), 0);
    }
    ~muxer_fixture() { avformat_free_context(ctx); }
};

// Two units behind four-byte start codes, the second reaching the picture's end.
const bytes kPicture = {0, 0, 0, 1, 0x67, 0x64, 0x1F, 0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
const uint32_t kBegins[] = {4, 11};
const bytes kPrefixed = {0, 0, 0, 3, 0x67, 0x64, 0x1F, 0, 0, 0, 4, 0x65, 0x88, 0x84, 0x21};

TEST(MuxerOutput, writesSeeksPastTheEndAndRewritesLandWhereTheySay) {
    muxer_fixture f;
    muxer_output out(f.file);
    ASSERT_EQ(out.attach(f.ctx), 0);
    AVIOContext* pb = f.ctx->pb;
    ASSERT_NE(pb, nullptr);
    avio_wb32(pb, 0x11223344);
    avio_seek(pb, 10, SEEK_SET);  // room: zeros up to 10
    const bytes tail = {0xA1, 0xA2, 0xA3};
    avio_write(pb, tail.data(), int(tail.size()));
    avio_seek(pb, 2, SEEK_SET);  // a rewrite inside
    avio_wb16(pb, 0xBEEF);
    EXPECT_EQ(avio_size(pb), 13);
    avio_seek(pb, 13, SEEK_SET);  // back to the end
    avio_w8(pb, 0xFF);
    ASSERT_EQ(out.detach(), 0);
    EXPECT_EQ(f.ctx->pb, nullptr);
    ASSERT_TRUE(f.file.commit()) << f.file.error();
    EXPECT_EQ(testing::file_bytes(f.path),
              (bytes{0x11, 0x22, 0xBE, 0xEF, 0, 0, 0, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xFF}));
}

TEST(MuxerOutput, anExpectedPictureIsWrittenWithLengthsOnlyWhenItsOwnBytesAreWritten) {
    muxer_fixture f;
    muxer_output out(f.file);
    ASSERT_EQ(out.attach(f.ctx), 0);
    AVIOContext* pb = f.ctx->pb;
    const mapped_picture p{kPicture.data(), uint32_t(kPicture.size()), kBegins, 2};
    avio_w8(pb, 0x01);  // buffered before the picture: stays in front of it
    out.expect(p);
    avio_write(pb, kPicture.data(), int(kPicture.size()));
    EXPECT_TRUE(out.took());
    // The same bytes at another address are not the picture: written as they are.
    const bytes copy = kPicture;
    out.expect(p);
    avio_write(pb, copy.data(), int(copy.size()));
    EXPECT_FALSE(out.took());
    // Nothing expected: the mapped bytes too are written as they are.
    avio_write(pb, kPicture.data(), int(kPicture.size()));
    ASSERT_EQ(out.detach(), 0);
    ASSERT_TRUE(f.file.commit()) << f.file.error();
    bytes want = {0x01};
    want.insert(want.end(), kPrefixed.begin(), kPrefixed.end());
    want.insert(want.end(), kPicture.begin(), kPicture.end());
    want.insert(want.end(), kPicture.begin(), kPicture.end());
    EXPECT_EQ(testing::file_bytes(f.path), want);
}

TEST(MuxerOutput, unitOffsetsThatDoNotFitThePictureFailTheWrite) {
    struct offsets_case {
        const char* what;
        std::vector<uint32_t> begins;
    };
    const std::vector<offsets_case> cases = {
        {"the first unit not behind the first start code", {5, 11}},
        {"an empty unit", {4, 8}},
        {"the next start code before the unit", {4, 4}},
        {"a unit past the picture's end", {4, 40}},
        {"no unit", {}},
    };
    for (const offsets_case& c : cases) {
        SCOPED_TRACE(c.what);
        muxer_fixture f;
        muxer_output out(f.file);
        ASSERT_EQ(out.attach(f.ctx), 0);
        const mapped_picture p{kPicture.data(), uint32_t(kPicture.size()), c.begins.data(),
                               uint16_t(c.begins.size())};
        out.expect(p);
        avio_write(f.ctx->pb, kPicture.data(), int(kPicture.size()));
        EXPECT_FALSE(out.took());
        EXPECT_LT(out.detach(), 0);
    }
}

}  // namespace
}  // namespace zeb::exporting
