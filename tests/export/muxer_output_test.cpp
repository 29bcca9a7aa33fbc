// The muxer's output into an output_file: the muxer's writes, seeks past the end and rewrites
// land where they say; a picture expected from a mapping is written as its units with lengths,
// only when the muxer writes exactly its packet, and never with bounds that do not fit it.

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
const uint32_t kBounds[] = {4, 7, 11, 15};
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
    const mapped_picture p{kPicture.data(), uint32_t(kPicture.size()), uint32_t(kPicture.size()),
                           kBounds, 2};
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
    // Three-byte start codes: the packet is the units' size, larger than the picture, and only
    // the units are read.
    const bytes other = {0, 0, 1, 0x67, 0x64, 0, 0, 0, 1, 0x65, 0x88, 0, 0, 1, 0x41};
    const uint32_t other_bounds[] = {3, 5, 9, 11, 14, 15};
    const bytes other_prefixed = {0, 0, 0, 2, 0x67, 0x64, 0, 0, 0, 2, 0x65, 0x88, 0, 0, 0, 1, 0x41};
    bytes room = other;
    room.resize(other_prefixed.size() + 8, 0xCC);  // the packet's bytes past the picture's end
    out.expect(
        {room.data(), uint32_t(other_prefixed.size()), uint32_t(other.size()), other_bounds, 3});
    avio_write(pb, room.data(), int(other_prefixed.size()));
    EXPECT_TRUE(out.took());
    ASSERT_EQ(out.detach(), 0);
    ASSERT_TRUE(f.file.commit()) << f.file.error();
    bytes want;
    for (const bytes& part : {bytes{0x01}, kPrefixed, kPicture, kPicture, other_prefixed}) {
        want.insert(want.end(), part.begin(), part.end());
    }
    EXPECT_EQ(testing::file_bytes(f.path), want);
}

TEST(MuxerOutput, unitBoundsThatDoNotFitThePictureFailTheWrite) {
    struct offsets_case {
        const char* what;
        std::vector<uint32_t> bounds;
    };
    const std::vector<offsets_case> cases = {
        {"units out of order", {11, 15, 4, 7}},
        {"overlapping units", {4, 12, 11, 15}},
        {"an empty unit", {4, 4, 11, 15}},
        {"a unit past the picture's end", {4, 7, 11, 40}},
        {"units that do not make the packet's size", {4, 7, 12, 15}},
        {"no unit", {}},
    };
    for (const offsets_case& c : cases) {
        SCOPED_TRACE(c.what);
        muxer_fixture f;
        muxer_output out(f.file);
        ASSERT_EQ(out.attach(f.ctx), 0);
        const mapped_picture p{kPicture.data(), uint32_t(kPicture.size()),
                               uint32_t(kPicture.size()), c.bounds.data(),
                               uint16_t(c.bounds.size() / 2)};
        out.expect(p);
        avio_write(f.ctx->pb, kPicture.data(), int(kPicture.size()));
        EXPECT_FALSE(out.took());
        EXPECT_LT(out.detach(), 0);
    }
}

}  // namespace
}  // namespace zeb::exporting
