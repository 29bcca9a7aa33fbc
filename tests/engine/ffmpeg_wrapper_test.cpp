/*
 * Tests the H.264 decoder wrapper, along with the aligned buffer that carries payloads to it.
 * Generated recordings in two picture sizes are kept in memory; each frame's payload is copied
 * out, decoded, and identified by the number drawn into its picture, so a wrong or late picture is
 * caught as well as a missing one. Frames must be fed in recording order, starting from a group's
 * key frame, because the decoder carries state between calls. Other tests cover refused input,
 * recovery after corrupt data, pictures that outlive the decoder, colour conversion of real
 * decoder output, and independent use on two threads.
 */
#include "engine/ffmpeg_wrapper.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_folder.h"
#include "cpd_generator.h"
#include "engine/aligned_buffer.h"
#include "engine/color_converter.h"
#include "recfile/record_format.h"

namespace zeb {
namespace {

// Bytes that are no H.264 picture: a start code and a NAL header followed by noise.
std::vector<uint8_t> garbage_payload(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = 12345;
    for (auto& b : bytes) {
        // A fixed starting state makes the noise the same on each run. The top byte is taken
        // because the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    // The low five bits of 0x65 are 5, which in H.264 announces a slice of a key picture, so the
    // noise is presented as picture data. The five bytes are copied over the start, so size must
    // be at least 5; the smallest used here is 8.
    const uint8_t head[] = {0, 0, 0, 1, 0x65};
    std::copy(std::begin(head), std::end(head), bytes.begin());
    return bytes;
}

// Every block, small or mapped, is zero over its size and slack and aligned to 16, also when it
// replaces a block that was written; moves hand the block over whole.
TEST(AlignedBuffer, zeroFilledAlignedAndMovable) {
    // Two sizes lie on either side of 1 MiB: 1048536 plus 24 bytes of slack is still below it,
    // while 1 << 20 reaches it without the slack. Size 0 must still provide the 24 slack bytes.
    for (size_t size : {size_t(0), size_t(1), size_t(1000), size_t((1 << 20) - 40), size_t(1) << 20,
                        size_t(5242880)}) {
        aligned_buffer b;
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(b.allocate(size, 24)) << size;
            ASSERT_EQ(b.size(), size);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % 16, 0u) << size;
            EXPECT_EQ(std::count(b.data(), b.data() + size + 24, 0), std::ptrdiff_t(size + 24))
                << size << " round " << round;
            // Dirtying the block and its slack makes the second round meaningful: zeros found then
            // must come from allocate and not from memory that was never touched.
            std::memset(b.data(), 0xA5, size + 24);
        }
        uint8_t* const block = b.data();
        aligned_buffer moved(std::move(b));
        EXPECT_TRUE(b.empty());
        EXPECT_EQ(moved.data(), block);
        EXPECT_EQ(moved.size(), size);
        // The target already owns a block, so this covers move assignment that replaces one, not
        // just a move into an empty buffer.
        aligned_buffer other(64);
        other = std::move(moved);
        EXPECT_TRUE(moved.empty());
        EXPECT_EQ(other.data(), block);
        // This is the last slack byte; the 0xA5 written earlier shows that the slack moved along
        // with the contents.
        EXPECT_EQ(other.data()[size + 23], 0xA5);
    }
}

TEST(FFMpegWrapper, refusesTooShortMissingOrUnopened) {
    const std::vector<uint8_t> seven(7, 0);
    const std::vector<uint8_t> eight = garbage_payload(8);
    CFFMpegWrapper closed;
    // Eight bytes are enough for an open wrapper to try decoding, so the refusal here comes from
    // the closed state alone. The odd starting value of consumed shows that the arguments were
    // left untouched.
    decode_args unopened{eight.data(), 8};
    unopened.consumed = -5;
    EXPECT_FALSE(closed.decode(&unopened));
    EXPECT_EQ(unopened.consumed, -5);

    CFFMpegWrapper w;
    ASSERT_TRUE(w.open(false));
    EXPECT_FALSE(w.decode(nullptr));
    // Seven bytes are one too few: the call is refused before any result field is written, so both
    // marker values survive.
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

// After a failed decode, consumed equals the full size, so a caller that advances by consumed gets
// past the bad data instead of offering it again. The sizes start at 8, the shortest length not
// refused outright.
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

// A generated recording: its manifest and the bytes of the file.
struct recording {
    gen::recording_manifest manifest;
    std::vector<uint8_t> bytes;
};

recording make_recording(bool large) {
    // The file is read into memory before the folder object goes out of scope, so the tests work
    // without it. If the folder or the recording cannot be made, the bytes stay empty and nothing
    // is reported here; the tests' checks on the manifest catch that.
    const test_support::temp_folder dir("zeb_decoder_test_");
    recording r;
    if (!dir.ok())
        return r;
    const std::string path = dir.file("rec.cpd");
    std::string error;
    if (gen::write_recording(path, gen::simple_plan(2, 12, 30, large), &r.manifest, &error)) {
        std::ifstream in(path, std::ios::binary);
        r.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return r;
}

const recording& fixture(bool large) {
    // Both recordings are made on the first call, whichever size is asked for, and then shared
    // read-only by all later callers. Initialisation of local statics is thread-safe.
    static const recording small = make_recording(false);
    static const recording big = make_recording(true);
    return large ? big : small;
}

// A payload as the reader hands it over: an aligned copy with 24 spare bytes.
aligned_buffer payload_of(const recording& r, const gen::frame_info& f) {
    aligned_buffer b(f.payload_size, 24);
    const int64_t at = f.record_offset + kFrameHeaderSize;
    // A record reaching past the end of the file is not copied, so a truncated recording leads to
    // a failed decode check and not to a read out of bounds.
    if (at >= 0 && size_t(at) + f.payload_size <= r.bytes.size())
        std::copy_n(r.bytes.begin() + at, f.payload_size, b.data());
    return b;
}

// Decodes one frame of the recording and expects its picture.
void expect_frame_decodes(CFFMpegWrapper& w, const recording& r, const gen::group_info& g,
                          const gen::frame_info& f) {
    // The asserts in this helper end only the helper, not the calling test, so a caller's loop
    // goes on to the next frame after a failure.
    aligned_buffer payload = payload_of(r, f);
    decode_args args{payload.data(), int32_t(f.payload_size)};
    ASSERT_TRUE(w.decode(&args)) << "frame " << f.number;
    EXPECT_EQ(args.consumed, int32_t(f.payload_size));
    // The picture must come out of the same call that took its payload: the wrapper may not hold
    // it back until a later frame.
    ASSERT_NE(args.got_picture, 0) << "frame " << f.number;
    EXPECT_EQ(args.width, g.width);
    EXPECT_EQ(args.height, g.height);
    ASSERT_NE(args.planes[0], nullptr);
    EXPECT_NE(args.planes[1], nullptr);
    EXPECT_NE(args.planes[2], nullptr);
    EXPECT_EQ(args.planes[3], nullptr);
    // Strides may exceed the picture width, so code reading the planes must step by stride and
    // never by width.
    EXPECT_GE(args.strides[0], g.width);
    EXPECT_GE(args.strides[1], g.width / 2);
    // Reading the number back from the luma plane proves that this is the picture of this very
    // frame, not just one of the right size.
    EXPECT_EQ(gen::read_frame_number(args.planes[0], args.strides[0], args.width, args.height),
              f.number);
}

class FFMpegWrapperFixture : public ::testing::TestWithParam<bool> {};

TEST_P(FFMpegWrapperFixture, everyFrameDecodesToItsNumberedPicture) {
    const recording& r = fixture(GetParam());
    ASSERT_EQ(r.manifest.groups.size(), 2u);
    // A single wrapper decodes both groups, so the change to the second group's key frame happens
    // without reopening.
    CFFMpegWrapper w;
    ASSERT_TRUE(w.open(false));
    int frames = 0;
    for (const auto& g : r.manifest.groups)
        for (const auto& f : g.frames) {
            expect_frame_decodes(w, r, g, f);
            ++frames;
        }
    EXPECT_EQ(frames, 24);
}

// A picture's reference keeps its planes as they were past later decodes and the close (under
// the address sanitizer a freed plane would be reported).
TEST_P(FFMpegWrapperFixture, keptReferenceHoldsThePictureAfterLaterDecodesAndTheClose) {
    const recording& r = fixture(GetParam());
    const gen::group_info& g = r.manifest.groups.front();
    CFFMpegWrapper w;
    ASSERT_TRUE(w.open(false));
    struct held {
        std::shared_ptr<const void> keep;
        const uint8_t* y;
        int stride, width, height, number;
    };
    std::vector<held> kept;
    for (const auto& f : g.frames) {
        // The payload is freed at the end of each pass, so the kept pictures cannot depend on the
        // input bytes either.
        aligned_buffer payload = payload_of(r, f);
        decode_args args{payload.data(), int32_t(f.payload_size)};
        ASSERT_TRUE(w.decode(&args));
        ASSERT_NE(args.got_picture, 0);
        ASSERT_NE(args.keep, nullptr);
        kept.push_back(
            {args.keep, args.planes[0], args.strides[0], args.width, args.height, f.number});
    }
    // Closing comes before the planes are read: from here on only the kept references hold the
    // picture memory.
    w.close();
    for (const held& h : kept)
        EXPECT_EQ(gen::read_frame_number(h.y, h.stride, h.width, h.height), h.number);
}

TEST_P(FFMpegWrapperFixture, corruptPayloadIsDroppedAndNextKeyFrameDecodes) {
    const recording& r = fixture(GetParam());
    ASSERT_EQ(r.manifest.groups.size(), 2u);
    const auto& first = r.manifest.groups[0];
    const auto& second = r.manifest.groups[1];
    CFFMpegWrapper w;
    ASSERT_TRUE(w.open(false));
    // Four good frames give the decoder state that the corrupt payload, sent in place of the fifth
    // frame, could upset.
    for (int i = 0; i < 4; ++i)
        expect_frame_decodes(w, r, first, first.frames[size_t(i)]);

    const std::vector<uint8_t> bad = garbage_payload(first.frames[4].payload_size + 100);
    decode_args args{bad.data(), int32_t(bad.size())};
    EXPECT_FALSE(w.decode(&args));
    EXPECT_EQ(args.consumed, int32_t(bad.size()));
    EXPECT_EQ(args.got_picture, 0);

    ASSERT_TRUE(second.frames[0].key);
    // The rest of the first group is skipped. Decoding resumes at a key frame, which needs no
    // earlier picture, and every frame after it must come out right.
    for (const auto& f : second.frames)
        expect_frame_decodes(w, r, second, f);
}

TEST_P(FFMpegWrapperFixture, decodedPictureConvertsAlikeOnEveryKernel) {
    // The decoder's line sizes are wider than the picture; every kernel must still agree.
    const recording& r = fixture(GetParam());
    const auto& g = r.manifest.groups.at(0);
    CFFMpegWrapper w;
    ASSERT_TRUE(w.open(false));
    aligned_buffer payload = payload_of(r, g.frames.at(0));
    decode_args args{payload.data(), int32_t(g.frames[0].payload_size)};
    ASSERT_TRUE(w.decode(&args));
    ASSERT_NE(args.got_picture, 0);
    const size_t bytes = size_t(args.width) * args.height * 3;
    std::vector<uint8_t> expected;
    for (auto kernel :
         {fixed_point_kernel::scalar, fixed_point_kernel::sse2, fixed_point_kernel::avx2}) {
        CColorConverter c;
        // Kernels the processor cannot run are skipped. The first usable one supplies the expected
        // bytes, copied because its converter ends with this pass, and the others are compared
        // with them.
        if (!c.set_kernel(kernel))
            continue;
        uint8_t* out = nullptr;
        c.convert(args.planes[0], args.planes[1], args.planes[2], args.strides[0], args.strides[1],
                  args.width, args.height, &out);
        ASSERT_NE(out, nullptr);
        if (expected.empty())
            expected.assign(out, out + bytes);
        else
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out)) << int(kernel);
    }
    // Bottom-up output: the number band at the top of the picture is in the last output rows.
    ASSERT_FALSE(expected.empty());
    // For 640x480 this offset is 479 * 640 * 3 = 919680, the first byte of the last output row,
    // which holds the top left pixel of the picture.
    const size_t last_row = size_t(args.height - 1) * args.width * 3;
    EXPECT_GT(expected[last_row], 200);  // first band cell is the bright start marker
}

INSTANTIATE_TEST_SUITE_P(BothSizes, FFMpegWrapperFixture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "1280x1024" : "640x480"; });

TEST(FFMpegWrapper, wrappersOnSeveralThreadsDecodeIndependently) {
    const recording& r = fixture(false);
    ASSERT_EQ(r.manifest.groups.size(), 2u);
    // Each thread opens its own wrappers and only reads the shared recording. Failures are not
    // asserted inside the thread; they show up as a count that is too low.
    auto run = [&r](size_t group, int* decoded) {
        for (int round = 0; round < 2; ++round) {
            CFFMpegWrapper w;
            if (!w.open(false))
                return;
            const auto& g = r.manifest.groups[group];
            for (const auto& f : g.frames) {
                aligned_buffer payload = payload_of(r, f);
                decode_args args{payload.data(), int32_t(f.payload_size)};
                if (w.decode(&args) && args.got_picture &&
                    gen::read_frame_number(args.planes[0], args.strides[0], args.width,
                                           args.height) == f.number)
                    ++*decoded;
            }
            w.close();
        }
    };
    int a = 0, b = 0;
    // The threads take different groups and write separate counters, which are read only after
    // both joins, so no lock is needed. Two rounds of 12 frames make the expected 24.
    std::thread ta(run, 0, &a), tb(run, 1, &b);
    ta.join();
    tb.join();
    EXPECT_EQ(a, 24);
    EXPECT_EQ(b, 24);
}

}  // namespace
}  // namespace zeb
