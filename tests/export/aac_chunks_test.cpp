// The AAC of a run encoded in chunks on workers against the same run through one encoder: the
// same packets in time and number, and decoded, the same sound without a click at the joins.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "export/aac_chunks.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace zeb::exporting {
namespace {

struct packet_copy {
    int64_t pts, duration;
    std::vector<uint8_t> data;
};

// G.711 mu-law of a linear sample in [-1, 1].
uint8_t mulaw_of(double v) {
    constexpr int kBias = 0x84, kClip = 32635;
    int s = int(std::lround(v * 32767));
    const int sign = s < 0 ? 0x80 : 0;
    s = std::min(std::abs(s), kClip) + kBias;
    int exponent = 7;
    for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) {
        --exponent;
    }
    const int mantissa = (s >> (exponent + 3)) & 0x0F;
    return uint8_t(~(sign | exponent << 4 | mantissa));
}

// A 300 Hz tone with a slow swell, so that every chunk codes different sound.
std::vector<uint8_t> tone(int seconds) {
    std::vector<uint8_t> run(size_t(seconds * kSoundRate));
    for (size_t i = 0; i < run.size(); ++i) {
        const double t = double(i) / kSoundRate;
        run[i] =
            mulaw_of((0.3 + 0.2 * std::sin(2 * M_PI * 0.3 * t)) * std::sin(2 * M_PI * 300 * t));
    }
    return run;
}

// The run fed in pieces of a sound record's length, as the clip's time line feeds it.
template <typename Encoder>
bool feed(Encoder& e, const std::vector<uint8_t>& run) {
    for (size_t at = 0; at < run.size(); at += kSoundRate) {
        if (!e.put(run.data() + at, std::min<size_t>(kSoundRate, run.size() - at))) {
            return false;
        }
    }
    return e.finish();
}

packet_out collect(std::vector<packet_copy>& into) {
    return [&into](AVPacket* p, AVRational) {
        into.push_back({p->pts, p->duration, std::vector<uint8_t>(p->data, p->data + p->size)});
        return true;
    };
}

// The packets decoded with libavcodec's AAC decoder, as one run of samples.
std::vector<float> decoded(const AVCodecContext* encoder, const std::vector<packet_copy>& packets) {
    const AVCodec* dec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    codec_context c(avcodec_alloc_context3(dec));
    c->sample_rate = encoder->sample_rate;
    av_channel_layout_default(&c->ch_layout, 1);
    c->extradata = static_cast<uint8_t*>(
        av_mallocz(size_t(encoder->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy_n(encoder->extradata, encoder->extradata_size, c->extradata);
    c->extradata_size = encoder->extradata_size;
    EXPECT_EQ(avcodec_open2(c.get(), dec, nullptr), 0);
    AVPacket* p = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    std::vector<float> out;
    for (const packet_copy& pc : packets) {
        p->data = const_cast<uint8_t*>(pc.data.data());
        p->size = int(pc.data.size());
        EXPECT_EQ(avcodec_send_packet(c.get(), p), 0);
        while (avcodec_receive_frame(c.get(), f) == 0) {
            const float* s = reinterpret_cast<const float*>(f->extended_data[0]);
            out.insert(out.end(), s, s + f->nb_samples);
        }
    }
    av_frame_free(&f);
    p->data = nullptr;
    p->size = 0;
    av_packet_free(&p);
    return out;
}

double largest_step(const std::vector<float>& s, size_t from, size_t to) {
    double step = 0;
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, s.size()); ++i) {
        step = std::max(step, double(std::abs(s[i] - s[i - 1])));
    }
    return step;
}

TEST(ChunkedAac, givesOneEncodersPacketsAndSoundWithoutAClickAtTheJoins) {
    av_log_set_level(AV_LOG_ERROR);
    const std::vector<uint8_t> run = tone(13);
    std::vector<packet_copy> one;
    aac_sound_encoder single(collect(one));
    ASSERT_EQ(single.open(true), 0);
    ASSERT_TRUE(feed(single, run));
    const std::vector<float> reference = decoded(single.context(), one);

    // Chunks of 8 frames (0.5 s) on 3 workers: 25 joins; the run's end falls inside a chunk.
    constexpr int kFrames = 8;
    chunked_aac_encoder chunked(3, kFrames);
    ASSERT_EQ(chunked.open(true), 0);
    EXPECT_EQ(chunked.context()->extradata_size, single.context()->extradata_size);
    bool fed = false;
    std::thread producer([&] { fed = feed(chunked, run); });
    std::vector<packet_copy> many;
    const bool taken = chunked.take(INT64_MAX, collect(many));
    producer.join();
    ASSERT_TRUE(fed);
    ASSERT_TRUE(taken);

    ASSERT_EQ(many.size(), one.size());
    for (size_t i = 0; i < one.size(); ++i) {
        ASSERT_EQ(many[i].pts, one[i].pts) << i;
        ASSERT_EQ(many[i].duration, one[i].duration) << i;
    }
    const std::vector<float> sound = decoded(chunked.context(), many);
    ASSERT_EQ(sound.size(), reference.size());
    // Each encoder quantises on its own, so the samples differ a little everywhere; a lost,
    // doubled or shifted frame, or windows that do not fit together, differ by the tone's size.
    double worst = 0;
    for (size_t i = 0; i < sound.size(); ++i) {
        worst = std::max(worst, double(std::abs(sound[i] - reference[i])));
    }
    EXPECT_LT(worst, 0.1);
    // No click: around every join the sound moves from one sample to the next no faster than
    // the single encoder's sound does anywhere.
    const double smooth = largest_step(reference, 0, reference.size());
    const size_t frame = size_t(single.context()->frame_size);
    for (size_t join = 16 * frame; join + frame < sound.size(); join += kFrames * frame) {
        SCOPED_TRACE(join);
        EXPECT_LE(largest_step(sound, join - frame, join + 2 * frame), smooth * 1.1);
    }
}

TEST(ChunkedAac, cancellingEndsAWaitingProducerAndAWaitingConsumer) {
    const std::vector<uint8_t> run = tone(30);
    {
        chunked_aac_encoder chunked(1, 1);  // room for 4 chunks of one frame
        ASSERT_EQ(chunked.open(true), 0);
        bool fed = true;
        std::thread producer([&] { fed = feed(chunked, run); });  // nothing takes: it waits
        chunked.cancel();
        producer.join();
        EXPECT_FALSE(fed);
    }
    {
        chunked_aac_encoder chunked(2);
        ASSERT_EQ(chunked.open(true), 0);
        ASSERT_TRUE(chunked.put(run.data(), kSoundRate));  // one second, and no end
        std::vector<packet_copy> got;
        bool taken = true;
        std::thread consumer([&] { taken = chunked.take(INT64_MAX, collect(got)); });
        chunked.cancel();
        consumer.join();
        EXPECT_FALSE(taken);
    }
}

}  // namespace
}  // namespace zeb::exporting
