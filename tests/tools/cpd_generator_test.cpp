// The generator's files: byte layout at the manifest's offsets (parsed here by hand, not with the
// record-file library), frame numbers read back from decoded pictures, identical output on every
// run, and the damage kinds.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "cpd_generator.h"
#include "frame_pattern.h"

namespace fs = std::filesystem;
using namespace zeb;
using namespace zeb::gen;

namespace {

// Writes recordings with the generator, reads them back as plain bytes and holds them against the
// manifest the generator returns. Two independent routes meet here: walk finds records by scanning
// the bytes, while expected_walk derives the same list from the manifest, including what damage
// hides. The decoder turns payloads back into pictures and reads the frame number drawn in them.
// Tests therefore write first, then load the file, and only then use manifest offsets as indexes
// into the loaded bytes.
struct temp_dir : test_support::temp_folder {
    temp_dir() : temp_folder("cpdgen_test_") {}
};

// A file that cannot be opened gives an empty vector, which the callers' size checks then catch.
std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts the bytes together by shifts, so the result does not depend on the machine's byte order or
// on alignment. The caller must make sure that at + 4 lies within the vector.
uint32_t le32(const std::vector<uint8_t>& b, int64_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// Used on garbage sectors, which must not begin with any of the four record markers, or a reader
// would take them for records.
bool is_marker(uint32_t v) {
    return v == 0xFEDC1231 || v == 0xFEDC1232 || v == 0xFEDC1234 || v == 0xFEDC1235;
}

// Seven bytes in a row, the year counted from 2000: 2025 is stored as 25. The milliseconds are
// compared with a single byte, so only values up to 255 can match.
void expect_date_time(const std::vector<uint8_t>& b, int64_t at, const calendar_time& t) {
    EXPECT_EQ(b[at], t.year - 2000);
    EXPECT_EQ(b[at + 1], t.month);
    EXPECT_EQ(b[at + 2], t.day);
    EXPECT_EQ(b[at + 3], t.hour);
    EXPECT_EQ(b[at + 4], t.minute);
    EXPECT_EQ(b[at + 5], t.second);
    EXPECT_EQ(b[at + 6], t.milliseconds);
}

// Offsets and kinds of the records a walk by the format's rule meets, in order. Damaged
// records (frame rate 0, payload above the read buffer) are skipped like garbage.
std::vector<std::pair<int64_t, uint32_t>> walk(const std::vector<uint8_t>& b) {
    std::vector<std::pair<int64_t, uint32_t>> seen;
    const int64_t size = int64_t(b.size());
    for (int64_t at = 0; at + 4 <= size;) {
        const uint32_t m = le32(b, at);
        // A frame rate of 0 makes the index record unusable, so it falls through to the sector
        // skip below.
        if (m == 0xFEDC1234 && at + 128 <= size && b[at + 14] != 0) {
            seen.emplace_back(at, m);
            at += 128;
        } else if ((m == 0xFEDC1231 || m == 0xFEDC1232) && at + 16 <= size &&
                   le32(b, at + 4) <= kReadBufferSize) {
            if (at + 16 + le32(b, at + 4) > size) {
                break;  // a short payload ends the walk
            }
            seen.emplace_back(at, m);
            // Frames are packed without alignment: the next record starts right behind the 16-byte
            // header and the payload.
            at += 16 + le32(b, at + 4);
        } else if (m == 0xFEDC1235 && at + 8032 <= size) {
            seen.emplace_back(at, m);
            // A sound record ends 160 bytes before a sector boundary; the zeros found there are no
            // marker, so the next turn skips to the boundary.
            at += 8032;
        } else {
            // Moves to the next boundary strictly after the current position: 2049 and 2048 both
            // give 4096, so the loop cannot stand still. The same step crosses the padding behind
            // a group.
            at = (at / 2048 + 1) * 2048;
        }
    }
    return seen;
}

// What the manifest says that walk meets: after a damaged record it resumes at the next record
// that starts on a sector boundary; a cut frame ends it.
std::vector<std::pair<int64_t, uint32_t>> expected_walk(const recording_manifest& m) {
    struct entry {
        int64_t offset;
        uint32_t marker;
        bool damaged;
        bool cut;
    };
    std::vector<entry> all;
    for (const sound_info& s : m.sounds) {
        all.push_back({s.offset, 0xFEDC1235, false, false});
    }
    for (const group_info& g : m.groups) {
        // Mirrors the two reasons for which walk rejects a record: a rate of 0 here, and a payload
        // size above the read buffer for the frames below.
        all.push_back({g.index_offset, 0xFEDC1234, g.frame_rate == 0, false});
        for (const frame_info& f : g.frames) {
            all.push_back({f.record_offset, f.key ? 0xFEDC1231u : 0xFEDC1232u,
                           f.payload_size > kReadBufferSize, f.cut});
        }
    }
    // Sounds were collected before the groups, but walk meets records by position, so the list has
    // to be in file order first.
    std::sort(all.begin(), all.end(),
              [](const entry& a, const entry& b) { return a.offset < b.offset; });
    std::vector<std::pair<int64_t, uint32_t>> out;
    bool skipping = false;
    for (const entry& e : all) {
        // After damage the scan stops only at sector starts, so a record inside a sector stays
        // unseen. The flag remains set until an aligned record turns up, which need not be the
        // next index: a frame that happens to start on a boundary counts too.
        if (skipping && e.offset % 2048 != 0) {
            continue;
        }
        // An intact aligned record ends the skipping, while a damaged one starts it again.
        skipping = e.damaged;
        if (e.cut) {
            break;
        }
        if (!e.damaged) {
            out.emplace_back(e.offset, e.marker);
        }
    }
    return out;
}

// XORs the characters between "$" and "*", both left out, and returns two upper-case hex digits as
// NMEA sentences carry them. The sentence must contain a "*", since its position ends the loop.
std::string checksum_of(const std::string& sentence) {
    const size_t star = sentence.find('*');
    unsigned sum = 0;
    for (size_t i = 1; i < star; ++i) {
        sum ^= uint8_t(sentence[i]);
    }
    char text[4];
    std::snprintf(text, sizeof text, "%02X", sum);
    return text;
}

// A varied recording: both sizes, several rates, all GPS kinds, a braking spike.
recording_plan varied_plan() {
    recording_plan plan;
    // The arguments follow the order of the fields set below, so each call reads as one group.
    auto add = [&](int frames, int rate, bool large, gps_kind gps, int extra, bool brake,
                   bool sound) {
        group_plan g;
        g.frames = frames;
        g.frame_rate = rate;
        g.large = large;
        g.gps = gps;
        g.extra = extra;
        g.hard_brake = brake;
        g.sound_before = sound;
        plan.groups.push_back(g);
    };
    // Frame count and rate are equal in each of the four groups, so each lasts one second.
    // Together they have 60 frames, and three of them have a sound record in front.
    add(30, 30, false, gps_kind::valid, 7, false, true);
    add(15, 15, false, gps_kind::void_status, 0, true, true);
    add(5, 5, true, gps_kind::none, 200, false, false);
    add(10, 10, false, gps_kind::valid, 1, false, true);
    return plan;
}

// Wraps one libavcodec H.264 context that keeps its reference pictures between calls. Payloads
// must therefore be given in recording order, starting with a key frame; a new object shows
// whether a group can be decoded without what came before.
struct decoder {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    decoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        ctx = avcodec_alloc_context3(codec);
        // Low delay and a single thread make each packet give its picture at once. Frame threading
        // would hold pictures back, and decode would return -2 for the first payloads.
        ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
    }
    ~decoder() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
    std::vector<uint8_t> luma;  // the last decoded picture's luma plane, width x height
    int width = 0, height = 0;
    // The frame number of the picture this payload decodes to; -2 when no picture came out.
    int decode(const uint8_t* data, size_t size) {
        // libavcodec may read past the end of its input, so the payload is copied and followed by
        // the required zero bytes.
        std::vector<uint8_t> padded(data, data + size);
        padded.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        // The packet merely points into the local copy and owns no buffer, so av_packet_free does
        // not try to free it.
        packet->data = padded.data();
        packet->size = int(size);
        if (avcodec_send_packet(ctx, packet) < 0 || avcodec_receive_frame(ctx, frame) < 0) {
            // -2 keeps a missing picture apart from the -1 that read_frame_number gives for a
            // pattern it cannot read. The luma of the previous picture stays in place in this
            // case.
            return -2;
        }
        const int n =
            read_frame_number(frame->data[0], frame->linesize[0], frame->width, frame->height);
        width = frame->width;
        height = frame->height;
        luma.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y) {
            // Copied row by row because linesize can be larger than the width. It must happen
            // before the unref below, after which the frame's planes are no longer valid.
            std::copy_n(frame->data[0] + y * frame->linesize[0], width, &luma[size_t(y) * width]);
        }
        av_frame_unref(frame);
        return n;
    }
};

}  // namespace

TEST(CpdGenerator, recordsSitAtTheManifestOffsetsWithTheLayoutsBytes) {
    temp_dir dir;
    const std::string path = dir.file("varied.cpd");
    recording_manifest m;
    std::string error;
    ASSERT_TRUE(write_recording(path, varied_plan(), &m, &error)) << error;
    const std::vector<uint8_t> b = read_all(path);
    ASSERT_EQ(int64_t(b.size()), m.file_size);
    ASSERT_EQ(m.groups.size(), 4u);
    ASSERT_EQ(m.sounds.size(), 3u);
    EXPECT_EQ(m.total_frames(), 60);

    // Runs on across groups, since frame numbers do not start again at each index record.
    int number = 0;
    for (size_t gi = 0; gi < m.groups.size(); ++gi) {
        const group_info& g = m.groups[gi];
        const int64_t at = g.index_offset;
        SCOPED_TRACE(gi);
        EXPECT_EQ(at % 2048, 0);
        EXPECT_EQ(le32(b, at), 0xFEDC1234u);
        EXPECT_EQ(b[at + 12] != 0, g.width == 1280);
        // The byte stores the count less one, so 30 frames are written as 29 and up to 256 fit.
        EXPECT_EQ(b[at + 13], g.frames.size() - 1);
        EXPECT_EQ(b[at + 14], g.frame_rate);
        expect_date_time(b, at + 16, g.date_time);
        EXPECT_EQ(le32(b, at + 28), g.timestamp);
        // Reads up to the first NUL, so an empty text for the group without GPS compares equal as
        // well.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at + 32])), g.gps_text);
        EXPECT_EQ(b[at + 116], 0);  // the text is NUL-terminated within its 85 bytes
        EXPECT_EQ(b[at + 117], g.extra);
        if (gi > 0) {
            const group_info& p = m.groups[gi - 1];
            // Multiplies before dividing: 15 frames at 15 a second move the clock by exactly 1000
            // ms.
            EXPECT_EQ(g.timestamp - p.timestamp, p.frames.size() * 1000 / p.frame_rate);
        }
        // Follows the file by adding up sizes, so a gap or an overlap between two frame records
        // shows as a wrong offset.
        int64_t next = at + 128;
        for (size_t k = 0; k < g.frames.size(); ++k) {
            const frame_info& f = g.frames[k];
            EXPECT_EQ(f.record_offset, next);
            EXPECT_EQ(f.frame_offset, next + 4);
            EXPECT_EQ(f.key, k == 0);
            EXPECT_EQ(le32(b, next), k == 0 ? 0xFEDC1231u : 0xFEDC1232u);
            EXPECT_EQ(le32(b, next + 4), f.payload_size);
            EXPECT_EQ(b[next + 9], f.g_x);
            EXPECT_EQ(b[next + 10], f.g_y);
            EXPECT_EQ(b[next + 11], f.g_z);
            // The step is a whole number of milliseconds: at 30 frames a second it is 33, so frame
            // 29 stands at 957 and not at 966.
            EXPECT_EQ(f.timestamp, g.timestamp + int64_t(k) * (1000 / g.frame_rate));
            EXPECT_EQ(f.number, number++);
            next += 16 + f.payload_size;
        }
        // Zero padding up to the next sector boundary.
        for (int64_t i = next; i % 2048 != 0; ++i) {
            ASSERT_EQ(b[i], 0) << i;
        }
    }
    for (const sound_info& s : m.sounds) {
        EXPECT_EQ(s.offset % 2048, 0);
        EXPECT_EQ(le32(b, s.offset), 0xFEDC1235u);
        expect_date_time(b, s.offset + 16, s.date_time);
        EXPECT_EQ(le32(b, s.offset + 24), s.timestamp);
        ASSERT_EQ(s.mulaw.size(), 8000u);
        EXPECT_TRUE(std::equal(s.mulaw.begin(), s.mulaw.end(), b.begin() + s.offset + 32));
        // The 32-byte header and 8000 samples end at 8032; 160 zero bytes fill the fourth sector.
        for (int i = 8032; i < 8192; ++i) {
            ASSERT_EQ(b[s.offset + i], 0);
        }
    }
    // Each sound record sits right before its group and carries the group's timestamp.
    EXPECT_EQ(m.sounds[0].offset, 0);
    EXPECT_EQ(m.sounds[1].offset + 8192, m.groups[1].index_offset);
    // The third sound belongs to the fourth group, because the third group was planned without
    // one.
    EXPECT_EQ(m.sounds[2].timestamp, m.groups[3].timestamp);
    // Consecutive seconds of sound differ: their order shows in the signal.
    EXPECT_NE(m.sounds[0].mulaw, m.sounds[1].mulaw);

    EXPECT_EQ(walk(b), expected_walk(m));
    EXPECT_EQ(m.first_index_offset, m.groups[0].index_offset);
    EXPECT_EQ(m.last_index_offset, m.groups[3].index_offset);
}

TEST(CpdGenerator, gpsSentencesAndWhatAReaderParses) {
    temp_dir dir;
    recording_manifest m;
    ASSERT_TRUE(write_recording(dir.file("gps.cpd"), varied_plan(), &m));
    const group_info& valid = m.groups[0];
    // rfind with position 0 tests only the start of the text. ASSERT is used because checksum_of
    // needs a proper sentence.
    ASSERT_EQ(valid.gps_text.rfind("$GPRMC,", 0), 0u);
    // The text ends with the checksum itself; the line end usual in NMEA streams is not stored.
    EXPECT_EQ(valid.gps_text.substr(valid.gps_text.size() - 2), checksum_of(valid.gps_text));
    EXPECT_NE(valid.gps_text.find(",A,"), std::string::npos);
    EXPECT_NE(valid.gps_text.find(",140625,"), std::string::npos);  // ddmmyy of the start
    EXPECT_NEAR(valid.latitude, 37.525, 0.05);
    EXPECT_NEAR(valid.longitude, 127.0167, 0.05);
    EXPECT_GT(valid.speed, 5.0);

    const group_info& lost = m.groups[1];
    EXPECT_NE(lost.gps_text.find(",V,"), std::string::npos);
    EXPECT_EQ(lost.gps_text.substr(lost.gps_text.size() - 2), checksum_of(lost.gps_text));
    // A void sentence sets both coordinates to -9, but the speed stays that of the last valid one.
    // A group with no text behaves the same way below.
    EXPECT_EQ(lost.latitude, -9);
    EXPECT_EQ(lost.longitude, -9);
    EXPECT_EQ(lost.speed, valid.speed);

    const group_info& none = m.groups[2];
    EXPECT_TRUE(none.gps_text.empty());
    EXPECT_EQ(none.latitude, -9);
    EXPECT_EQ(none.speed, valid.speed);

    const group_info& again = m.groups[3];
    EXPECT_NEAR(again.latitude, valid.latitude, 0.01);
    EXPECT_NE(again.gps_text, valid.gps_text);  // the route moves on
}

TEST(CpdGenerator, gSensorIsACalmDriveWithASpikeWhenBraking) {
    temp_dir dir;
    recording_manifest m;
    ASSERT_TRUE(write_recording(dir.file("g.cpd"), varied_plan(), &m));
    // The g bytes hold signed values in two's complement: 0xFD is read as -3.
    auto as_signed = [](uint8_t v) { return int(int8_t(v)); };
    for (const frame_info& f : m.groups[0].frames) {
        EXPECT_LE(std::abs(as_signed(f.g_x)), 3);
        EXPECT_LE(std::abs(as_signed(f.g_y)), 3);
        // At rest z stays near 62, while the other two axes stay near 0.
        EXPECT_NEAR(as_signed(f.g_z), 62, 3);
    }
    int lowest = 0;
    for (const frame_info& f : m.groups[1].frames) {
        lowest = std::min(lowest, as_signed(f.g_x));
    }
    // Only the second group was planned with hard braking, and braking shows as a negative x.
    EXPECT_LT(lowest, -30);
}

// Impacts where the plan puts them, the RMC clock behind the recorder's, a position jump.
TEST(CpdGenerator, impactsUtcOffsetAndPositionJumps) {
    temp_dir dir;
    recording_plan plan = simple_plan(4, 10, 10);
    // As the checks below spell out, an entry gives the time in ms from the start, the axis (1 for
    // y, 2 for z), the peak, and the time over which it fades to either side.
    plan.impacts = {{1500, 1, 40, 150}, {2500, 2, -30, 150}};
    plan.utc_offset_minutes = 90;
    plan.groups[2].gps_jump_minutes = 6;
    recording_manifest m;
    ASSERT_TRUE(write_recording(dir.file("i.cpd"), plan, &m));
    auto as_signed = [](uint8_t v) { return int(int8_t(v)); };
    for (const group_info& g : m.groups) {
        for (const frame_info& f : g.frames) {
            const int64_t at = f.timestamp - plan.first_timestamp;
            const int64_t d1 = std::abs(at - 1500), d2 = std::abs(at - 2500);
            // The peak falls off in a straight line. Frames are 100 ms apart, so y is 40 at 1500,
            // 40 * 50 / 150 = 13 at 1400 and 1600, and 0 at 1300.
            const int y = d1 < 150 ? int(40 * (150 - d1) / 150) : 0;
            // The same slope on top of the resting value: 32 at 2500 and 52 at 2400 and 2600.
            const int z = 62 + (d2 < 150 ? int(-30 * (150 - d2) / 150) : 0);
            EXPECT_NEAR(as_signed(f.g_y), y, 2) << at;
            EXPECT_NEAR(as_signed(f.g_z), z, 2) << at;
            EXPECT_NEAR(as_signed(f.g_x), 0, 2) << at;
        }
    }
    // 08:30:05 on the recorder is 07:00:05 UTC.
    EXPECT_EQ(m.groups[0].gps_text.rfind("$GPRMC,070005.000,A,", 0), 0u) << m.groups[0].gps_text;
    EXPECT_NEAR(m.groups[1].latitude - m.groups[0].latitude, 0.0, 0.001);
    EXPECT_NEAR(m.groups[2].latitude - m.groups[1].latitude, 0.1, 0.001);  // 6 minutes of arc
    // The jump lasts: the fourth group goes on from the new position instead of returning to the
    // old one.
    EXPECT_NEAR(m.groups[3].latitude - m.groups[2].latitude, 0.0, 0.001);
}

class CpdGeneratorDecode : public ::testing::TestWithParam<bool> {};

TEST_P(CpdGeneratorDecode, everyDecodedPictureShowsItsFrameNumber) {
    const bool large = GetParam();
    temp_dir dir;
    const std::string path = dir.file("decode.cpd");
    recording_manifest m;
    ASSERT_TRUE(write_recording(path, simple_plan(3, 10, 10, large), &m));
    const std::vector<uint8_t> b = read_all(path);
    // One decoder takes all three groups in turn, which shows that the key frame of a later group
    // does not upset a running stream.
    decoder whole;
    int frames = 0;
    for (const group_info& g : m.groups) {
        EXPECT_EQ(g.width, large ? 1280 : 640);
        for (const frame_info& f : g.frames) {
            EXPECT_EQ(whole.decode(&b[f.record_offset + 16], f.payload_size), f.number);
            ++frames;
        }
    }
    EXPECT_EQ(frames, 30);
    // A group decodes on its own: its key frame brings SPS and PPS (Annex B NAL types 7, 8, 5).
    const group_info& g = m.groups[2];
    const uint8_t* key = &b[g.frames[0].record_offset + 16];
    // A four-byte start code, then 0x67, whose low five bits are 7: the payload opens with the
    // sequence parameter set.
    EXPECT_EQ(std::vector<uint8_t>(key, key + 5), (std::vector<uint8_t>{0, 0, 0, 1, 0x67}));
    // Knows nothing of the earlier groups, so the frames 20 to 29 can come out right only if this
    // group carries its own parameters and key frame.
    decoder fresh;
    for (const frame_info& f : g.frames) {
        EXPECT_EQ(fresh.decode(&b[f.record_offset + 16], f.payload_size), f.number);
    }
}

INSTANTIATE_TEST_SUITE_P(BothSizes, CpdGeneratorDecode, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "1280x1024" : "640x480"; });

// Detail groups stand in for real footage in the decode benchmarks: plain libavcodec decodes
// them, every picture still shows its number, each group decodes on its own, the pictures carry
// as much data as real ones (the P pictures too, so the scene really moves), and every run writes
// the same bytes.
TEST(CpdGenerator, detailGroupsDecodeAtARealisticSizeAndRepeatExactly) {
    temp_dir dir;
    recording_plan plan = simple_plan(2, 10, 30, true);
    for (group_plan& g : plan.groups) {
        g.detail = true;
    }
    recording_manifest m;
    std::string error;
    ASSERT_TRUE(write_recording(dir.file("a.cpd"), plan, &m, &error)) << error;
    // The manifest is optional; here the second file is needed only for the byte comparison.
    ASSERT_TRUE(write_recording(dir.file("b.cpd"), plan, nullptr, &error)) << error;
    const std::vector<uint8_t> b = read_all(dir.file("a.cpd"));
    EXPECT_TRUE(b == read_all(dir.file("b.cpd")));
    ASSERT_EQ(m.groups.size(), 2u);

    // Under the band, in luma levels: texture is the mean step to the right-hand neighbour,
    // motion the mean change from the previous picture (about 6 and 18 here). A still scene
    // shows about 1 of motion, a flat one with grain below 1 of texture.
    const size_t first = size_t(2 * 1280 / kPatternCells) * 1280, count = 1280 * 1024 - first;
    // Both pointers are indexed from the same start, so n must leave room in whichever of the two
    // begins further on.
    auto mean_difference = [&](const uint8_t* a, const uint8_t* c, size_t n) {
        int64_t sum = 0;
        for (size_t i = first; i < first + n; ++i) {
            sum += std::abs(int(a[i]) - int(c[i]));
        }
        return double(sum) / double(n);
    };
    decoder whole;
    std::vector<uint8_t> previous;
    for (const group_info& g : m.groups) {
        EXPECT_EQ(g.width, 1280);
        ASSERT_EQ(g.frames.size(), 10u);
        double bytes = 0;
        for (const frame_info& f : g.frames) {
            SCOPED_TRACE(f.number);
            EXPECT_EQ(whole.decode(&b[f.record_offset + 16], f.payload_size), f.number);
            ASSERT_EQ(whole.luma.size(), 1280u * 1024u);
            const uint8_t* y = whole.luma.data();
            // Comparing the plane with itself shifted by one pixel gives the step to the
            // neighbour; count - 1 keeps the last read inside the plane. At a row's end it meets
            // the start of the next row, which is one pixel in 1280.
            EXPECT_GT(mean_difference(y, y + 1, count - 1), 4.0);
            // The very first picture has nothing before it. From then on the comparison also runs
            // across the group border, from the last P picture to the next key frame.
            if (!previous.empty()) {
                EXPECT_GT(mean_difference(previous.data(), y, count), 8.0);
            }
            previous = whole.luma;
            bytes += f.payload_size;
        }
        // Dividing by 10 is right because the frame count was asserted above. The mean has to lie
        // between 20 and 60 KB a picture.
        EXPECT_GE(bytes / 10, 20 * 1024.0);
        EXPECT_LE(bytes / 10, 60 * 1024.0);
    }
    const group_info& g = m.groups[1];
    const uint8_t* key = &b[g.frames[0].record_offset + 16];
    EXPECT_EQ(std::vector<uint8_t>(key, key + 5), (std::vector<uint8_t>{0, 0, 0, 1, 0x67}));
    decoder fresh;
    for (const frame_info& f : g.frames) {
        EXPECT_EQ(fresh.decode(&b[f.record_offset + 16], f.payload_size), f.number);
    }
}

TEST(CpdGenerator, frameNumberReadsOnlyValidPatterns) {
    const int w = 640, h = 480;
    // Planar 4:2:0: each chroma plane has half the width and half the height, so a quarter of the
    // samples.
    std::vector<uint8_t> y(w * h), u(w * h / 4), v(w * h / 4);
    uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    const int strides[3] = {w, w / 2, w / 2};
    for (int n : {0, 1, 12345, kMaxFrameNumber}) {
        draw_picture(planes, strides, w, h, n);
        EXPECT_EQ(read_frame_number(y.data(), w, w, h), n);
    }
    draw_picture(planes, strides, w, h, 4242);
    // One data cell (bit 0 of the number) turned from dark to bright: the check fails.
    const int cell = w / 40;
    for (int row = 0; row < 2 * cell; ++row) {
        std::fill_n(&y[row * w + 26 * cell], cell, uint8_t(235));
    }
    EXPECT_EQ(read_frame_number(y.data(), w, w, h), -1);
    // A flat grey and then a flat black picture: neither may pass for a number, and black in
    // particular must not be read as 0.
    std::fill(y.begin(), y.end(), uint8_t(128));
    EXPECT_EQ(read_frame_number(y.data(), w, w, h), -1);
    std::fill(y.begin(), y.end(), uint8_t(16));
    EXPECT_EQ(read_frame_number(y.data(), w, w, h), -1);
    EXPECT_EQ(read_frame_number(nullptr, w, w, h), -1);
    EXPECT_EQ(read_frame_number(y.data(), w, 100, h), -1);  // too narrow for the band
}

TEST(CpdGenerator, twoRunsWriteIdenticalFiles) {
    temp_dir dir;
    recording_plan plan = varied_plan();
    // Adds a garbage sector, so the filler bytes have to repeat from run to run as well.
    plan.damage.garbage_after_group = 1;
    ASSERT_TRUE(write_recording(dir.file("a.cpd"), plan));
    ASSERT_TRUE(write_recording(dir.file("b.cpd"), plan));
    const auto a = read_all(dir.file("a.cpd"));
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == read_all(dir.file("b.cpd")));
}

TEST(CpdGenerator, recorderFileNames) {
    // The day, 14, is the fourth field; the third is left at 0 and does not show in the name.
    const calendar_time t{2025, 6, 0, 14, 8, 30, 5, 0};
    EXPECT_EQ(recorder_file_name('C', t), "C_250614-083005.cpd");
    EXPECT_EQ(recorder_file_name('S', t), "EVTs_250614-083005.cpd");
    EXPECT_EQ(recorder_file_name('P', t), "EVTp_250614-083005.cpd");
}

TEST(CpdGenerator, reportsAFileThatCannotBeMade) {
    std::string error;
    EXPECT_FALSE(write_recording("/nonexistent-dir/x.cpd", simple_plan(1, 5, 5), nullptr, &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.cpd"), std::string::npos);
}

// One kind of damage: apply changes the base plan before it is written, and check looks at the
// manifest and the bytes. Both are plain function pointers, so the lambdas in the table cannot
// capture anything.
struct damage_case {
    const char* name;
    void (*apply)(recording_plan&);
    void (*check)(const recording_manifest&, const std::vector<uint8_t>&);
};
// Shows a failing case by its name instead of by the bytes of its pointers.
void PrintTo(const damage_case& c, std::ostream* os) {
    *os << c.name;
}

// Each entry starts from the same plan of three groups of 10 frames at 10 a second, with a sound
// record before each group. The first entry changes nothing and so fixes the undamaged layout.
// Offsets in the checks are built from 2048 for a sector and 8192 for a padded sound record.
const damage_case kDamageCases[] = {
    {"soundRecordAtOffsetZero", [](recording_plan&) {},
     [](const recording_manifest& m, const std::vector<uint8_t>& b) {
         EXPECT_EQ(le32(b, 0), 0xFEDC1235u);
         EXPECT_EQ(m.first_index_offset, 8192);
     }},
    {"garbageFirstSector", [](recording_plan& s) { s.damage.garbage_first_sector = true; },
     [](const recording_manifest& m, const std::vector<uint8_t>& b) {
         ASSERT_EQ(m.garbage_sectors, std::vector<int64_t>{0});
         EXPECT_FALSE(is_marker(le32(b, 0)));
         EXPECT_EQ(m.sounds[0].offset, 2048);
         EXPECT_EQ(m.first_index_offset, 2048 + 8192);
     }},
    {"garbageSectorBetweenGroups", [](recording_plan& s) { s.damage.garbage_after_group = 0; },
     [](const recording_manifest& m, const std::vector<uint8_t>& b) {
         ASSERT_EQ(m.garbage_sectors.size(), 1u);
         const int64_t at = m.garbage_sectors[0];
         EXPECT_GT(at, m.groups[0].frames.back().record_offset);
         // The garbage goes after the group's padding and before the next group's sound, so it
         // moves everything behind it by exactly one sector.
         EXPECT_EQ(at + 2048, m.sounds[1].offset);
         EXPECT_FALSE(is_marker(le32(b, at)));
     }},
    {"trailingGarbage", [](recording_plan& s) { s.damage.trailing_garbage_sectors = 3; },
     [](const recording_manifest& m, const std::vector<uint8_t>& b) {
         ASSERT_EQ(m.garbage_sectors.size(), 3u);
         EXPECT_EQ(m.garbage_sectors[0] + 3 * 2048, int64_t(b.size()));
         for (int64_t at : m.garbage_sectors) {
             EXPECT_FALSE(is_marker(le32(b, at)));
         }
         // Garbage at the end must not hide the last real index record.
         EXPECT_EQ(m.last_index_offset, m.groups[2].index_offset);
     }},
    {"cutInsideAPayload",
     [](recording_plan& s) {
         s.damage.cut_group = 1;
         s.damage.cut_frame = 2;
     },
     [](const recording_manifest& m, const std::vector<uint8_t>& b) {
         // The file ends inside the cut frame, so the third group is neither written nor listed,
         // and the second has only frames 0 to 2.
         ASSERT_EQ(m.groups.size(), 2u);
         ASSERT_EQ(m.groups[1].frames.size(), 3u);
         const frame_info& f = m.groups[1].frames[2];
         EXPECT_TRUE(f.cut);
         EXPECT_LT(f.stored_bytes, f.payload_size);
         EXPECT_GT(f.stored_bytes, 0u);
         EXPECT_EQ(f.record_offset + 16 + f.stored_bytes, b.size());
         // The header still announces the full size; comparing it with the bytes left is how a
         // reader notices the cut.
         EXPECT_EQ(le32(b, f.record_offset + 4), f.payload_size);
         EXPECT_EQ(m.last_index_offset, m.groups[1].index_offset);
     }},
    {"frameRateZero", [](recording_plan& s) { s.groups[1].frame_rate = 0; },
     [](const recording_manifest& m, const std::vector<uint8_t>& b) {
         const group_info& g = m.groups[1];
         EXPECT_TRUE(g.damaged);
         EXPECT_EQ(b[g.index_offset + 14], 0);
         EXPECT_FALSE(g.gps_text.empty());
         // A reader skips the group, so its GPS text changes nothing.
         EXPECT_EQ(g.latitude, m.groups[0].latitude);
         EXPECT_NE(m.groups[2].latitude, m.groups[0].latitude);
         // Without a rate there is no step between frames, so they all share the group's
         // timestamp.
         EXPECT_EQ(g.frames[3].timestamp, g.timestamp);
         // The clock moves on as if the rate were 30: 10 * 1000 / 30 = 333 ms.
         EXPECT_EQ(m.groups[2].timestamp - g.timestamp, 10u * 1000 / 30);
     }},
    {"payloadLargerThanTheReadBuffer",
     [](recording_plan& s) {
         s.damage.oversized_group = 1;
         s.damage.oversized_frame = 4;
     },
     [](const recording_manifest& m, const std::vector<uint8_t>& b) {
         const frame_info& f = m.groups[1].frames[4];
         EXPECT_GT(le32(b, f.record_offset + 4), kReadBufferSize);
         EXPECT_EQ(f.payload_size, le32(b, f.record_offset + 4));
         EXPECT_LT(f.stored_bytes, kReadBufferSize);
         // The next record follows the bytes really stored, not the size the header claims, so a
         // reader that trusted the size would jump past it.
         EXPECT_EQ(m.groups[1].frames[5].record_offset, f.record_offset + 16 + f.stored_bytes);
         EXPECT_EQ(le32(b, m.groups[1].frames[5].record_offset), 0xFEDC1232u);
     }},
    {"indexRecordAtTheEndWithNoFrame",
     [](recording_plan& s) { s.damage.dangling_index_at_end = true; },
     [](const recording_manifest& m, const std::vector<uint8_t>& b) {
         // The extra index record is listed as a fourth group with no frames. It takes one sector,
         // 128 bytes of record and zeros after that.
         ASSERT_EQ(m.groups.size(), 4u);
         const group_info& d = m.groups[3];
         EXPECT_TRUE(d.frames.empty());
         EXPECT_EQ(d.index_offset % 2048, 0);
         EXPECT_EQ(d.index_offset + 2048, int64_t(b.size()));
         EXPECT_EQ(le32(b, d.index_offset), 0xFEDC1234u);
         EXPECT_TRUE(std::all_of(b.begin() + d.index_offset + 128, b.end(),
                                 [](uint8_t v) { return v == 0; }));
         // An index with no frame behind it does not count as the last one, so this offset stays
         // with the third group.
         EXPECT_EQ(m.last_index_offset, m.groups[2].index_offset);
     }},
    {"noSoundAndGarbageThenAllDamageAtTheEnd",
     [](recording_plan& s) {
         for (auto& g : s.groups) {
             g.sound_before = false;
         }
         s.damage.garbage_first_sector = true;
         s.damage.trailing_garbage_sectors = 2;
         s.damage.dangling_index_at_end = true;
     },
     [](const recording_manifest& m, const std::vector<uint8_t>&) {
         EXPECT_TRUE(m.sounds.empty());
         // With no sound in front, the first index record comes directly after the garbage sector.
         EXPECT_EQ(m.first_index_offset, 2048);
         EXPECT_EQ(m.last_index_offset, m.groups[2].index_offset);
     }},
};

class CpdGeneratorDamage : public ::testing::TestWithParam<damage_case> {};

TEST_P(CpdGeneratorDamage, producesWhatItClaims) {
    const damage_case& c = GetParam();
    recording_plan plan = simple_plan(3, 10, 10);
    c.apply(plan);
    temp_dir dir;
    const std::string path = dir.file("damaged.cpd");
    recording_manifest m;
    std::string error;
    ASSERT_TRUE(write_recording(path, plan, &m, &error)) << error;
    const std::vector<uint8_t> b = read_all(path);
    // Must hold before check runs, because the checks use manifest offsets as indexes into b
    // without testing them.
    ASSERT_EQ(int64_t(b.size()), m.file_size);
    c.check(m, b);
    // Runs after each check, so every kind of damage is also tested for what a scanning reader
    // would still find.
    EXPECT_EQ(walk(b), expected_walk(m));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CpdGeneratorDamage, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CpdGenerator, largeRecordingRepeatsOneEncodedMinuteWithAdvancingTelemetry) {
    temp_dir dir;
    const std::string path = dir.file("large.cpd");
    const int64_t target = 5'000'000;  // more than one minute of 640 x 480
    std::string error;
    ASSERT_TRUE(write_large_recording(path, target, false, &error)) << error;
    const std::vector<uint8_t> b = read_all(path);
    EXPECT_GE(int64_t(b.size()), target);
    // The size is tested only between groups, so the file may run over the target by up to one
    // group with its sound.
    EXPECT_LT(int64_t(b.size()), target + 200'000);  // stops after the group that reached it
    EXPECT_EQ(b.size() % 2048, 0u);

    std::vector<int64_t> indexes;
    int frames = 0, sounds = 0;
    for (const auto& [at, marker] : walk(b)) {
        if (marker == 0xFEDC1234) {
            indexes.push_back(at);
        } else if (marker == 0xFEDC1235) {
            ++sounds;
        } else {
            // A key frame has to come directly after its index record, and no other frame may.
            // This relies on the walk meeting an index record before the first frame.
            EXPECT_EQ(marker == 0xFEDC1231, at == indexes.back() + 128);
            ++frames;
        }
    }
    // Group 60 is read below, so there must be more than one encoded minute of one-second groups.
    ASSERT_GT(indexes.size(), 61u);
    EXPECT_EQ(frames, int(indexes.size()) * 30);
    EXPECT_EQ(sounds, int(indexes.size()));
    for (size_t i = 1; i < indexes.size(); ++i) {
        ASSERT_EQ(le32(b, indexes[i] + 28), le32(b, indexes[i - 1] + 28) + 1000) << i;
    }
    // Group 60 carries group 0's pictures again, with its own time and position.
    const int64_t first = indexes[0], again = indexes[60];
    // The date starts at byte 16, so byte 20 is the minute; the remainder covers a step from 59 to
    // 0.
    EXPECT_EQ(b[again + 20], (b[first + 20] + 1) % 60);  // one minute later
    EXPECT_NE(std::string(reinterpret_cast<const char*>(&b[again + 32])),
              std::string(reinterpret_cast<const char*>(&b[first + 32])));
    // Starting fresh at group 60 also proves that the repeated pictures begin with a usable key
    // frame.
    decoder fresh;
    int64_t at = again + 128;
    for (int k = 0; k < 30; ++k) {
        const uint32_t size = le32(b, at + 4);
        // The pictures show 0 to 29 again and not 1800 to 1829: just the time and position are
        // new, the encoded payloads are reused.
        EXPECT_EQ(fresh.decode(&b[at + 16], size), k);
        at += 16 + size;
    }
}

TEST(CpdGenerator, refusesGroupsThatDoNotFitTheirBytes) {
    temp_dir dir;
    std::string error;
    // 257 frames would need 256 in the byte that holds the count less one.
    EXPECT_FALSE(write_recording(dir.file("x.cpd"), simple_plan(1, 257, 30), nullptr, &error));
    EXPECT_FALSE(error.empty());
    // A rate of 300 does not fit its single byte either.
    EXPECT_FALSE(write_recording(dir.file("y.cpd"), simple_plan(1, 10, 300)));
    // The plan is refused without leaving a file, not even an empty one.
    EXPECT_FALSE(fs::exists(dir.file("x.cpd")));
}
