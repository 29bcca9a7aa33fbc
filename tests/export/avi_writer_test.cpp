// The AVI writer alone: sample numbers, RIFF parts past the size limit, failures and
// replacement of an earlier file.

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/file_size_limit.h"
#include "export/avi_convert.h"
#include "export/avi_file_view.h"
#include "export/avi_writer.h"
#include "export/export_test_support.h"
#include "recfile/cpd_fixture.h"

namespace zeb::exporting {
namespace {

using testing::avi_file_view;
using testing::read_avi;
using testing::temp_folder;

// The format is 40 zero bytes: these tests check the container and never decode a picture.
avi_stream_info video_stream() {
    avi_stream_info s;
    s.type = "vids";
    s.handler = "H264";
    s.rate = 30;
    s.frame = {0, 0, 640, 480};
    s.name = "VideoStream";
    s.format = std::vector<uint8_t>(40, 0);
    return s;
}

// A sample size of 1 makes sample numbers count bytes, and fill_byte is what the writer puts into
// gaps between them.
avi_stream_info audio_stream() {
    avi_stream_info s;
    s.type = "auds";
    s.handler = "G711";
    s.rate = 8000;
    s.sample_size = 1;
    s.name = "AudioStream";
    s.format = std::vector<uint8_t>(18, 0);
    s.fill_byte = 0xFF;
    return s;
}

// Byte i is (seed * 31 + i * 7) modulo 256, so seed 1 starts 31, 38, 45. Neighbouring bytes and
// nearby seeds differ, which makes a shifted or swapped payload show up.
std::vector<uint8_t> pattern(uint32_t size, int seed) {
    std::vector<uint8_t> p(size);
    for (uint32_t i = 0; i < size; ++i) {
        p[i] = uint8_t(seed * 31 + i * 7);
    }
    return p;
}

TEST(AviWriter, gapsInSampleNumbersAreFilledAndOldNumbersRefused) {
    temp_folder dir;
    avi_writer w;
    avi_writer_options o;
    o.durable = false;
    ASSERT_TRUE(w.create(dir / "g.avi", o));
    int v = w.add_stream(video_stream());
    int a = w.add_stream(audio_stream());
    auto p = pattern(5, 1);
    ASSERT_TRUE(w.write_sample(v, 0, p.data(), 5, kAviKeyFrame));
    ASSERT_TRUE(w.write_sample(v, 3, p.data(), 5, 0));  // samples 1 and 2 become empty chunks
    ASSERT_TRUE(w.write_sample(a, 4, p.data(), 5, kAviKeyFrame));  // 4 fill bytes first
    // Filled samples count towards the length: video has numbers 0 to 3, and sound has 4 fill
    // bytes plus 5 real ones.
    EXPECT_EQ(w.stream_length(v), 4);
    EXPECT_EQ(w.stream_length(a), 9);
    ASSERT_TRUE(w.finish()) << w.error();
    avi_file_view f = read_avi(dir / "g.avi");
    EXPECT_TRUE(f.problems.empty());
    auto video = f.stream_samples(0);
    ASSERT_EQ(video.size(), 4u);
    EXPECT_EQ(video[1]->size, 0u);
    EXPECT_EQ(video[2]->size, 0u);
    auto audio = f.stream_samples(1);
    // The fill is a chunk of its own, ahead of the chunk with the real bytes.
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(f.bytes_of(*audio[0]), std::vector<uint8_t>(4, 0xFF));
    EXPECT_EQ(f.streams[1].length, 9u);

    // The second part uses a new writer, because a refused sample number spoils the whole file:
    // finish() fails afterwards and nothing is left under the target name.
    avi_writer again;
    ASSERT_TRUE(again.create(dir / "h.avi", o));
    int s = again.add_stream(video_stream());
    ASSERT_TRUE(again.write_sample(s, 0, p.data(), 5, 0));
    EXPECT_FALSE(again.write_sample(s, 0, p.data(), 5, 0));
    EXPECT_FALSE(again.finish());
    EXPECT_FALSE(std::filesystem::exists(dir / "h.avi"));
}

TEST(AviWriter, pastTheLimitTheFileContinuesInFurtherRiffs) {
    // 262144 bytes, counted over a whole RIFF with its header.
    const int64_t limit = 256 << 10;
    temp_folder dir;
    avi_writer w;
    avi_writer_options o;
    o.riff_limit = limit;
    o.durable = false;
    ASSERT_TRUE(w.create(dir / "big.avi", o));
    int a = w.add_stream(audio_stream());
    int v = -1;
    // Keeps what was written, both to derive the next sample number and to compare with the file
    // afterwards.
    std::vector<std::vector<uint8_t>> video, audio;
    for (int i = 0; i < 400; ++i) {
        if (i == 3) {
            // Sound was already written at i = 0, so this stream joins a file that has data in it.
            // It becomes stream 1, with chunk id 01dc.
            v = w.add_stream(video_stream());  // a stream that starts later
        }
        if (v >= 0) {
            // Sizes range from 1000 to 4000 bytes; the first, at i = 3, is 1000 + 111 = 1111.
            video.push_back(pattern(uint32_t(1000 + (i * 37) % 3001), i));  // odd sizes too
            ASSERT_TRUE(w.write_sample(v, int64_t(video.size()) - 1, video.back().data(),
                                       uint32_t(video.back().size()),
                                       i % 10 == 3 ? kAviKeyFrame : 0));
        }
        if (i % 5 == 0) {
            audio.push_back(pattern(8000, i));
            // Sound is numbered in bytes: the first chunk starts at 0, the second at 8000.
            ASSERT_TRUE(w.write_sample(a, int64_t(audio.size() - 1) * 8000, audio.back().data(),
                                       8000, kAviKeyFrame));
        }
    }
    ASSERT_TRUE(w.finish()) << w.error();
    avi_file_view f = read_avi(dir / "big.avi");
    ASSERT_TRUE(f.problems.empty()) << f.problems.front();
    // The 80 sound chunks take 640000 bytes and the 397 pictures at least 397000. Together that is
    // more than three RIFFs of 262144 bytes can hold.
    ASSERT_GE(f.riff_types.size(), 4u);
    EXPECT_EQ(f.riff_types[0], "AVI ");
    for (size_t i = 1; i < f.riff_types.size(); ++i) {
        EXPECT_EQ(f.riff_types[i], "AVIX");
    }
    for (int64_t size : f.riff_sizes) {
        EXPECT_LE(size, limit);
    }
    // Every sample comes back in order from the data chunks, the key flags from the indexes.
    auto vs = f.stream_samples(1);
    ASSERT_EQ(vs.size(), video.size());
    for (size_t i = 0; i < vs.size(); ++i) {
        EXPECT_EQ(f.bytes_of(*vs[i]), video[i]) << i;
    }
    // For sound, the number of chunks and the last chunk's bytes are compared.
    auto as = f.stream_samples(0);
    ASSERT_EQ(as.size(), audio.size());
    EXPECT_EQ(f.bytes_of(*as.back()), audio.back());
    size_t keys = 0;
    for (const auto& e : f.std_index) {
        keys += e.id == "01dc" && e.key ? 1 : 0;
    }
    // Key frames were written at i = 3, 13, up to 393, which makes 40.
    EXPECT_EQ(keys, 40u);
    EXPECT_EQ(f.streams[1].length, video.size());
    EXPECT_EQ(f.odml_frames, video.size());
    EXPECT_LT(f.total_frames, video.size());  // avih counts the first RIFF only
    // One super-index entry for each RIFF, also for the sound stream.
    EXPECT_EQ(f.streams[0].super_entries, f.riff_types.size());
}

TEST(AviWriter, tooManyRiffsForTheIndexIsAFailureNotAWrap) {
    temp_folder dir;
    avi_writer w;
    avi_writer_options o;
    // A RIFF of 65536 bytes has room for two samples of 30000 but not three. Two RIFFs hold four
    // at most, so ten samples cannot fit.
    o.riff_limit = 64 << 10;
    o.max_riffs = 2;
    o.durable = false;
    ASSERT_TRUE(w.create(dir / "x.avi", o));
    int v = w.add_stream(video_stream());
    auto p = pattern(30000, 3);
    bool ok = true;
    for (int i = 0; i < 10 && ok; ++i) {
        ok = w.write_sample(v, i, p.data(), uint32_t(p.size()), kAviKeyFrame);
    }
    // The refusal may come from a write or only from finish(), which is called just when all
    // writes passed.
    EXPECT_FALSE(ok && w.finish());
    EXPECT_NE(w.error().find("x.avi"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.avi"));
    // No temporary file is left either. The writer is still alive here, so the clean-up cannot
    // have waited for its destructor.
    EXPECT_TRUE(dir.names().empty());
}

TEST(AviWriter, badOptionsAreRefused) {
    temp_folder dir;
    // One limit is far too small, the other a single byte over 2 GiB.
    for (int64_t limit : {int64_t(1000), (int64_t(2) << 30) + 1}) {
        avi_writer w;
        avi_writer_options o;
        o.riff_limit = limit;
        EXPECT_FALSE(w.create(dir / "x.avi", o));
    }
    EXPECT_TRUE(dir.names().empty());
}

// Converts in a child process whose file-size limit is far below the AVI's size.
int convert_with_size_limit(const std::string& cpd, const std::string& avi, rlim_t limit) {
    // The child can report only through its exit code. It is 0 when the conversion ended with
    // cannot_write and its message names the AVI, and 1 for any other result, success included.
    return zeb::test_support::run_with_file_size_limit(
               limit,
               [&] {
                   avi_convert_result r = convert_recording_to_avi(cpd, avi);
                   bool named = r.message.find(avi) != std::string::npos;
                   return r.status == export_status::cannot_write && named ? 0 : 1;
               })
        .exit_code;
}

TEST(AviWriter, aFailedWriteLeavesNoPartialFileAndKeepsTheEarlierOne) {
    temp_folder dir;
    test::cpd_bytes b;
    // The payloads come to 40 * 29000 = 1160000 bytes, nearly four times the limit of 300000 used
    // below.
    for (int g = 0; g < 40; ++g) {
        b.index(15, 1000).frame(true, 20000).frame(false, 9000).pad();
    }
    ASSERT_TRUE(testing::write_bytes(dir / "r.cpd", b.bytes));
    // First without an earlier AVI, then over a good one made before.
    EXPECT_EQ(convert_with_size_limit(dir / "r.cpd", dir / "r.avi", 300000), 0);
    // Only the recording remains, so no partial AVI is left under a temporary name.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"r.cpd"});
    ASSERT_TRUE(convert_recording_to_avi(dir / "r.cpd", dir / "r.avi").ok());
    const auto good = testing::file_bytes(dir / "r.avi");
    // One more frame makes the recording differ from the one behind the good AVI. Without it, a
    // conversion that did replace the file could produce equal bytes and go unnoticed.
    ASSERT_TRUE(testing::write_bytes(dir / "r.cpd", b.frame(true, 1).bytes));
    EXPECT_EQ(convert_with_size_limit(dir / "r.cpd", dir / "r.avi", 300000), 0);
    EXPECT_EQ(testing::file_bytes(dir / "r.avi"), good);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"r.avi", "r.cpd"}));
}

TEST(AviWriter, aCompleteConversionReplacesAnEarlierFile) {
    temp_folder dir;
    test::cpd_bytes b;
    b.index(15, 1000).frame(true, 10).pad();
    ASSERT_TRUE(testing::write_bytes(dir / "r.cpd", b.bytes));
    // The earlier file is 100000 bytes of sevens, not an AVI, so a clean read afterwards can only
    // come from the new one.
    ASSERT_TRUE(testing::write_bytes(dir / "r.avi", std::vector<uint8_t>(100000, 7)));
    ASSERT_TRUE(convert_recording_to_avi(dir / "r.cpd", dir / "r.avi").ok());
    avi_file_view f = read_avi(dir / "r.avi");
    EXPECT_TRUE(f.problems.empty());
    // The recording has no sound, so video is stream 0.
    EXPECT_EQ(f.stream_samples(0).size(), 1u);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"r.avi", "r.cpd"}));
}

}  // namespace
}  // namespace zeb::exporting
