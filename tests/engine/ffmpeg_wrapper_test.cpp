#include "engine/ffmpeg_wrapper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zeb {
namespace {

// Bytes that are no H.264 picture: a start code and a NAL header followed by noise.
std::vector<uint8_t> garbage_payload(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = 12345;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    const uint8_t head[] = {0, 0, 0, 1, 0x65};
    std::copy(std::begin(head), std::end(head), bytes.begin());
    return bytes;
}

TEST(FFMpegWrapper, refusesTooShortMissingOrUnopened) {
    const std::vector<uint8_t> seven(7, 0);
    const std::vector<uint8_t> eight = garbage_payload(8);
    CFFMpegWrapper closed;
    decode_args unopened{eight.data(), 8};
    unopened.consumed = -5;
    EXPECT_FALSE(closed.decode(&unopened));
    EXPECT_EQ(unopened.consumed, -5);

    CFFMpegWrapper w;
    ASSERT_TRUE(w.open(false));
    EXPECT_FALSE(w.decode(nullptr));
    decode_args short_args{seven.data(), 7};
    short_args.consumed = -5;
    short_args.got_picture = -7;
    EXPECT_FALSE(w.decode(&short_args));
    EXPECT_EQ(short_args.consumed, -5);
    EXPECT_EQ(short_args.got_picture, -7);
    EXPECT_EQ(short_args.planes[0], nullptr);
    decode_args no_data{nullptr, 100};
    EXPECT_FALSE(w.decode(&no_data));
    EXPECT_EQ(no_data.consumed, 0);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.decode(&unopened));  // closed again
}

TEST(FFMpegWrapper, decoderErrorConsumesWholeBuffer) {
    CFFMpegWrapper w;
    ASSERT_TRUE(w.open(false));
    for (size_t size : {8u, 100u, 5000u}) {
        const std::vector<uint8_t> bytes = garbage_payload(size);
        decode_args args{bytes.data(), int32_t(size)};
        EXPECT_FALSE(w.decode(&args)) << size;
        EXPECT_EQ(args.consumed, int32_t(size));
        EXPECT_EQ(args.got_picture, 0);
    }
}

TEST(FFMpegWrapper, reopensAndClosesRepeatedly) {
    CFFMpegWrapper w;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(w.open(false));
        EXPECT_TRUE(w.open(false));  // opening again replaces the decoder
        EXPECT_TRUE(w.close());
    }
    EXPECT_TRUE(w.close());  // closing a closed wrapper is harmless
}

}  // namespace
}  // namespace zeb
