// The conversion writes payloads straight from its read window; its files must be the bytes a
// plain conversion gives, one that copies every sample into the writer as it comes. Also:
// records longer than one read step come out whole.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "export/avi_convert.h"
#include "export/avi_file_view.h"
#include "export/avi_writer.h"
#include "export/export_test_support.h"
#include "export/le_bytes.h"
#include "export/recording_walk.h"
#include "recfile/cpd_fixture.h"

namespace zeb::exporting {
namespace {

using testing::temp_folder;

// The conversion's streams and samples, each sample copied into the writer.
class copying_sink : public walk_sink {
  public:
    explicit copying_sink(avi_writer& w) : m_writer(w) {}

    // Adds the video and text streams at the first group and lets later groups pass. The order of
    // the add_stream calls fixes the stream numbers, and so the chunk ids, so it must match the
    // conversion's for the files to be equal.
    bool on_group(const walk_group& g) override {
        if (m_video >= 0) {
            return true;
        }
        // A picture_size_flag of 0 gives 640 x 480, any other value 1280 x 1024.
        const bool small = g.index.picture_size_flag == 0;
        const int width = small ? 640 : 1280, height = small ? 480 : 1024;
        le_bytes bitmap;
        // The fields add up to the 40 bytes that the first one announces. The image size is three
        // bytes a pixel, in step with the 24 bits: 640 * 480 * 3 = 921600.
        bitmap.u32(40).u32(uint32_t(width)).u32(uint32_t(height)).u16(1).u16(24).tag("H264");
        bitmap.u32(uint32_t(width * height * 3)).u32(0).u32(0).u32(0).u32(0);
        avi_stream_info video;
        video.type = "vids";
        video.handler = "H264";
        video.rate = uint32_t(g.index.frame_rate);
        video.frame = {0, 0, int16_t(width), int16_t(height)};
        video.name = "VideoStream";
        video.format = bitmap.take();
        avi_stream_info text;
        text.type = "txts";
        text.handler = "GAB2";
        text.rate = uint32_t(g.index.frame_rate);
        text.name = "TextStream";
        text.format = std::vector<uint8_t>(4, 0);
        m_video = m_writer.add_stream(video);
        m_text = m_writer.add_stream(text);
        return m_text >= 0;
    }

    // Frames that come before the first group or are not kept use up no sample number. Counting
    // them would leave gaps, which the writer fills with empty chunks.
    bool on_frame(const walk_frame& f) override {
        if (m_video < 0 || !f.kept) {
            return true;
        }
        const std::vector<uint8_t> payload(f.payload, f.payload + f.payload_size);
        const uint8_t empty = 0;
        // Each picture is paired with a one-byte text sample of the same number, written after it.
        // If the picture fails, the text sample is not tried.
        bool ok = m_writer.write_sample(m_video, m_sample, payload.data(), f.payload_size,
                                        f.record->frame.key ? kAviKeyFrame : 0) &&
                  m_writer.write_sample(m_text, m_sample, &empty, 1, kAviKeyFrame);
        ++m_sample;
        return ok;
    }

    // The sound stream is added at the first sound record, so its number depends on where sound
    // first appears. In large_records that is before the first group, which makes sound stream 0
    // and video stream 1.
    bool on_sound(const walked_record&, const uint8_t* sound) override {
        if (m_audio < 0) {
            le_bytes wave;
            // One channel of 8000 one-byte samples a second, hence 8000 bytes a second and a block
            // of 1.
            wave.u16(7).u16(1).u32(8000).u32(8000).u16(1).u16(8).u16(0);
            avi_stream_info audio;
            audio.type = "auds";
            audio.handler = "G711";
            audio.rate = 8000;
            audio.sample_size = 1;
            audio.name = "AudioStream";
            audio.format = wave.take();
            audio.fill_byte = 0xFF;
            m_audio = m_writer.add_stream(audio);
        }
        const std::vector<uint8_t> bytes(sound, sound + kSoundBytes);
        bool ok =
            m_writer.write_sample(m_audio, m_audio_sample, bytes.data(), kSoundBytes, kAviKeyFrame);
        // With a sample size of 1, sample numbers count bytes. The next record therefore starts
        // right where this one ended, and the writer has no gap to fill.
        m_audio_sample += kSoundBytes;
        return ok;
    }

  private:
    avi_writer& m_writer;
    // -1 means that the stream is not added yet.
    int m_video = -1, m_text = -1, m_audio = -1;
    // Video and text share m_sample; sound counts in its own unit, bytes.
    int64_t m_sample = 0, m_audio_sample = 0;
};

// Returns the bytes of the finished AVI, or an empty vector if any step fails. Callers must check
// for empty before comparing.
std::vector<uint8_t> plain_conversion(const std::string& cpd, const std::string& avi,
                                      const avi_writer_options& options) {
    recording_walk walk;
    avi_writer writer;
    if (!walk.open(cpd) || !writer.create(avi, options)) {
        return {};
    }
    copying_sink sink(writer);
    // finish() has to succeed before the file is read back.
    if (walk.run(sink) != walk_outcome::done || !writer.finish()) {
        return {};
    }
    return testing::file_bytes(avi);
}

// A frame whose payload differs from every other one of the same size.
void unique_frame(test::cpd_bytes& b, bool key, uint32_t size, uint32_t seed) {
    // Relies on frame() putting the payload at the very end of b.bytes, so that the last `size`
    // bytes can be overwritten without touching the record's header. The generator's sequence is
    // fixed by the C++ standard, so a seed gives the same payload on every platform.
    b.frame(key, size);
    std::mt19937 rng(seed);
    for (size_t i = b.bytes.size() - size; i < b.bytes.size(); ++i) {
        b.bytes[i] = uint8_t(rng());
    }
}

// Frames up to the largest payload the reader takes, so some need more than one read step,
// with small ones, sound and garbage between them.
test::cpd_bytes large_records() {
    test::cpd_bytes b;
    // Large and small payloads alternate, so short records also follow ones that need several read
    // steps.
    const uint32_t sizes[] = {1500000, 700, kReadBufferSize, 90000, 3 << 20, 1100000, 33};
    uint32_t seed = 1;
    for (int g = 0; g < 3; ++g) {
        b.sound(uint32_t(g * 1000)).pad();
        b.index(15, uint32_t(1000 + g * 1000));
        for (uint32_t size : sizes) {
            // Taking off g shifts the sizes by a byte per group, so odd and even lengths both
            // occur: 33, 32, 31. Seeds run from 1 to 21, and every third frame, from the first on,
            // is a key frame.
            unique_frame(b, seed % 3 == 1, size - uint32_t(g), seed);
            ++seed;
        }
        b.pad().garbage(2048 * 7);
    }
    return b;
}

// One source recording and the RIFF size limit, in bytes, that both conversions get.
struct reference_case {
    const char* name;
    std::function<bool(const std::string& path)> write;
    int64_t riff_limit;
};

// Starts from one common plan and lets `edit` change it before the recording is generated; an
// empty lambda leaves it undamaged.
bool write_plan(const std::string& path, const std::function<void(gen::recording_plan&)>& edit) {
    gen::recording_plan plan = gen::simple_plan(8, 30, 30);
    edit(plan);
    return gen::write_recording(path, plan);
}

TEST(AviReference, windowWritesGiveTheBytesOfAPlainConversion) {
    // The small limits force splits. The 6 MiB one is 6291456 bytes, while the listed sizes come
    // to over 5.8 million bytes a group even without the kReadBufferSize frame, so three groups
    // need at least three RIFFs.
    const reference_case cases[] = {
        {"generator recording", [](const std::string& p) { return write_plan(p, [](auto&) {}); },
         int64_t(1) << 30},
        {"generator recording in many RIFFs",
         [](const std::string& p) { return write_plan(p, [](auto&) {}); }, int64_t(96) << 10},
        {"cut payload",
         [](const std::string& p) {
             return write_plan(p, [](gen::recording_plan& plan) {
                 plan.damage.cut_group = 5;
                 plan.damage.cut_frame = 7;
             });
         },
         int64_t(1) << 30},
        {"oversized frame and garbage",
         [](const std::string& p) {
             return write_plan(p, [](gen::recording_plan& plan) {
                 plan.damage.oversized_group = 2;
                 plan.damage.garbage_after_group = 4;
                 plan.damage.garbage_first_sector = true;
             });
         },
         int64_t(1) << 30},
        {"records longer than a read step",
         [](const std::string& p) { return testing::write_bytes(p, large_records().bytes); },
         int64_t(1) << 30},
        {"records longer than a read step in many RIFFs",
         [](const std::string& p) { return testing::write_bytes(p, large_records().bytes); },
         int64_t(6) << 20},
    };
    for (const reference_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so the fixed file names never meet an earlier case's
        // output.
        temp_folder dir;
        ASSERT_TRUE(c.write(dir / "r.cpd"));
        avi_convert_options options;
        options.writer.riff_limit = c.riff_limit;
        avi_convert_result r = convert_recording_to_avi(dir / "r.cpd", dir / "r.avi", options);
        ASSERT_TRUE(r.ok()) << r.message;
        // The same writer options as above, since the limit decides where the RIFFs split.
        const std::vector<uint8_t> plain =
            plain_conversion(dir / "r.cpd", dir / "plain.avi", options.writer);
        ASSERT_FALSE(plain.empty());
        // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of bytes.
        EXPECT_TRUE(testing::file_bytes(dir / "r.avi") == plain);
    }
}

// Checked against the reader's own walk over the file, not the conversion's windows.
TEST(AviReference, recordsLongerThanAReadStepComeOutWhole) {
    temp_folder dir;
    ASSERT_TRUE(testing::write_bytes(dir / "r.cpd", large_records().bytes));
    const testing::kept_media kept = testing::kept_by_reader(dir / "r.cpd");
    // Three groups of seven sizes. Without this count, a reader that dropped the longest frames
    // could agree with a conversion that dropped them too.
    ASSERT_EQ(kept.frames.size(), 21u);
    ASSERT_TRUE(convert_recording_to_avi(dir / "r.cpd", dir / "r.avi").ok());
    testing::avi_file_view v = testing::read_avi(dir / "r.avi");
    ASSERT_TRUE(v.problems.empty()) << v.problems.front();
    // Sound comes first in this recording, so video is stream 1.
    auto video = v.stream_samples(1);
    ASSERT_EQ(video.size(), kept.frames.size());
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_TRUE(v.bytes_of(*video[i]) == kept.frames[i]) << i;
    }
    // The sound stream's length is in one-byte samples, so it equals the number of sound bytes
    // kept.
    EXPECT_EQ(v.streams[0].length, kept.sound.size());
}

}  // namespace
}  // namespace zeb::exporting
