/*
 * Drives the sound output against a simulated device and checks the ring bytes, cursor, volume and
 * clock that result. Most tests use a fixture without a service thread: they write mu-law blocks,
 * call service_tick by hand to move queued sound into the ring, and advance the device's cursor to
 * play it. Expected bytes come from a separate mu-law formula, not from the code under test. The
 * device belongs to the output, so a test holds a plain pointer to it that is valid only while the
 * output keeps it. The last two tests let the real service thread run beside writer and control
 * threads.
 */
#include "engine/audio_play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/pcm_queue.h"
#include "engine/simulated_audio_device.h"

namespace zeb {
namespace {

// Four seconds of 16-bit mono at 8000 samples a second: 4 * 16000 bytes.
constexpr uint32_t kRing = 64000;
// The unit of silence, 2560 / 16 = 160 ms of sound.
constexpr uint32_t kChunk = 2560;
constexpr uint32_t kTick = 640;  // bytes played in 40 ms

// The expansion written the other way round: (2m + 33) << (e + 2) == ((m << 3) + 132) << e.
int reference_mulaw(uint8_t u) {
    // Mu-law bytes are stored inverted. For 0x00 the inverse is 0xFF, with exponent 7 and mantissa
    // 15, so the magnitude is (63 << 9) - 132 = 32124, negative because bit 7 of the stored byte
    // is clear.
    const uint8_t v = static_cast<uint8_t>(~u);
    const int exponent = (v >> 4) & 7;
    const int mantissa = v & 0x0F;
    const int magnitude = ((2 * mantissa + 33) << (exponent + 2)) - 132;
    return (u & 0x80) ? magnitude : -magnitude;
}

// A block of 1000 bytes is 125 ms of sound and expands to 2000 bytes, which is why the tests space
// their stamps 125 apart. The seed shifts the pattern, so that neighbouring blocks differ and a
// swapped or repeated one is noticed.
std::vector<uint8_t> mulaw_block(int seed, int size = 1000) {
    std::vector<uint8_t> block(size);
    for (int i = 0; i < size; ++i)
        block[i] = static_cast<uint8_t>(seed * 37 + i * 13 + i / 7);
    return block;
}

std::vector<uint8_t> expanded(const std::vector<uint8_t>& mulaw) {
    std::vector<uint8_t> pcm;
    for (uint8_t u : mulaw) {
        // The cast keeps the two's complement bits of a negative sample; the low byte then goes
        // first, as in the device's 16-bit ring.
        const auto s = static_cast<uint16_t>(reference_mulaw(u));
        pcm.push_back(static_cast<uint8_t>(s & 0xFF));
        pcm.push_back(static_cast<uint8_t>(s >> 8));
    }
    return pcm;
}

bool all_zero(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t to) {
    return std::all_of(bytes.begin() + from, bytes.begin() + to, [](uint8_t b) { return b == 0; });
}

bool contains_at(const std::vector<uint8_t>& haystack, std::size_t at,
                 const std::vector<uint8_t>& needle) {
    // The size test comes first, so a needle that would run past the end is a plain false and is
    // never compared. Sound that wraps round the end of the ring is not recognised here.
    return at + needle.size() <= haystack.size() &&
           std::equal(needle.begin(), needle.end(), haystack.begin() + at);
}

// A sound output on the simulated device whose service the test runs by hand.
class AudioPlayTest : public ::testing::Test {
  protected:
    AudioPlayTest()
        : play(
              [this] {
                  auto d = std::make_unique<simulated_audio_device>();
                  d->set_create_result(create_result);
                  if (create_result == 0)
                      device = d.get();  // the one that the output will use
                  return d;
              },
              &clock, audio_service::manual) {}

    // A failed ASSERT in here leaves this helper only; the calling test goes on and shows its own
    // failures as well.
    void open_and_play() {
        ASSERT_TRUE(play.open_device());
        ASSERT_TRUE(play.play());
    }
    void write_block(const std::vector<uint8_t>& mulaw, int64_t stamp, int volume = 0) {
        play.write(static_cast<int>(mulaw.size()), volume, mulaw.data(), stamp);
    }

    // The output gets the address of this clock and the factory reads the members below, so they
    // are declared before play: they exist when it is constructed and outlive it.
    std::atomic<int64_t> clock{1};
    int create_result = 0;                     // of the devices made from now on
    // A device that is to fail does not replace this pointer, so a test can tell that a new
    // working device was made by comparing it with the old one.
    simulated_audio_device* device = nullptr;  // owned by play while open
    CAudioPlay play;
};

TEST(MulawExpand, wholeTableMatchesTheFormula) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int u = 0; u < 256; ++u) {
        EXPECT_EQ(mulaw_expand(static_cast<uint8_t>(u)), reference_mulaw(static_cast<uint8_t>(u)))
            << u;
        // Bit 7 is the sign only.
        EXPECT_EQ(mulaw_expand(static_cast<uint8_t>(u)),
                  -mulaw_expand(static_cast<uint8_t>(u ^ 0x80)));
    }
    // Zero has two codes, one for each sign; both must expand to plain 0.
    EXPECT_EQ(mulaw_expand(0xFF), 0);
    EXPECT_EQ(mulaw_expand(0x7F), 0);
    EXPECT_EQ(mulaw_expand(0x00), -32124);
    EXPECT_EQ(mulaw_expand(0x80), 32124);
}

TEST_F(AudioPlayTest, opensA4SecondRingWithOneSilenceChunk) {
    ASSERT_TRUE(play.open_device());
    EXPECT_EQ(play.last_open_error(), 0);
    EXPECT_TRUE(play.has_buffer());
    const wave_format f = device->created_format();
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.samples_per_second, 8000);
    EXPECT_EQ(f.bits_per_sample, 16);
    EXPECT_EQ(f.block_align(), 2);
    EXPECT_EQ(f.bytes_per_second(), 16000);
    const auto ring = device->ring();
    ASSERT_EQ(ring.size(), kRing);
    EXPECT_TRUE(all_zero(ring, 0, kChunk));
    // Ring bytes that the output has not written read 0xAA on the simulated device, which tells
    // them apart from written silence.
    EXPECT_EQ(ring[kChunk], 0xAA);  // nothing beyond the first chunk
    EXPECT_FALSE(device->playing());
    EXPECT_TRUE(play.play());
    EXPECT_TRUE(device->playing());

    // Opening again closes the open device first and starts a fresh one.
    write_block(mulaw_block(1), 100);
    play.service_tick();
    write_block(mulaw_block(2), 225);  // still queued
    ASSERT_TRUE(play.open_device());
    EXPECT_FALSE(device->playing());
    EXPECT_EQ(device->ring()[kChunk], 0xAA);
    ASSERT_TRUE(play.play());
    play.service_tick();  // the old queue went with the old device
    // Had the second block survived the reopening, this tick would have put its sound here instead
    // of silence.
    EXPECT_TRUE(all_zero(device->ring(), kChunk, 2 * kChunk));
}

TEST_F(AudioPlayTest, failedOpenReportsTheCodeAndEveryCallIsHarmless) {
    // The fixture's output is reused for each code, so an open must also work out its result
    // afresh after an earlier failure.
    for (int code : {1, 2, 3, 4, 5}) {
        create_result = code;
        EXPECT_FALSE(play.open_device()) << code;
        EXPECT_EQ(play.last_open_error(), code);
        EXPECT_FALSE(play.has_buffer());
        const auto block = mulaw_block(1);
        write_block(block, 1000);
        EXPECT_FALSE(play.play());
        play.mute();
        play.unmute();
        play.service_tick();
        play.pause();
        EXPECT_FALSE(play.has_buffer()) << "pause must not invent a buffer";
        play.pause_and_clear();
        play.clear();
        play.close_device();
        // The clock starts at 1, which permits correction, so an unchanged value shows that the
        // dropped block did not touch it.
        EXPECT_EQ(clock.load(), 1);
    }
}

TEST(AudioPlayWithoutDevice, everyCallIsAHarmlessNoOp) {
    std::atomic<int64_t> clock{5};
    // Two ways to have no device: an empty function that cannot be called, and a factory that
    // returns null. Both must end in error 1.
    for (const audio_device_factory& factory :
         {audio_device_factory{}, audio_device_factory{[] { return nullptr; }}}) {
        CAudioPlay play(factory, &clock);
        EXPECT_FALSE(play.open_device());
        EXPECT_EQ(play.last_open_error(), 1);
        const auto block = mulaw_block(2);
        play.write(1000, 0, block.data(), 100);
        EXPECT_FALSE(play.play());
        play.mute();
        // Muting is a state of the output itself and must be tracked even when there is no device
        // to silence.
        EXPECT_FALSE(play.is_audible());
        play.unmute();
        EXPECT_TRUE(play.is_audible());
        play.service_tick();
        play.pause_and_clear();
        play.close_device();
        EXPECT_FALSE(play.has_buffer());
        EXPECT_EQ(clock.load(), 5);
    }
}

TEST_F(AudioPlayTest, playedSoundIsTheExpandedBlocksAfterTheOpeningSilence) {
    open_and_play();
    std::vector<uint8_t> expected;
    for (int i = 0; i < 6; ++i) {
        const auto block = mulaw_block(i);
        // Writing only queues the block; the loop below moves it to the ring tick by tick.
        write_block(block, 1000 + 125 * i);
        const auto pcm = expanded(block);
        expected.insert(expected.end(), pcm.begin(), pcm.end());
    }
    // Forty ticks play 25600 bytes, well past the 2560 of silence and 6 * 2000 of sound, so the
    // tail that must be silent is really reached.
    for (int t = 0; t < 40; ++t) {
        play.service_tick();
        device->advance(kTick);
    }
    const auto played = device->played();
    ASSERT_GE(played.size(), kChunk + expected.size());
    EXPECT_TRUE(all_zero(played, 0, kChunk));
    EXPECT_TRUE(contains_at(played, kChunk, expected));
    // After the last block only silence follows: the ring never replays stale sound.
    EXPECT_TRUE(all_zero(played, kChunk + expected.size(), played.size()));
}

TEST_F(AudioPlayTest, unbelievableCursorJumpSkipsOneTickOnly) {
    struct jump_case {
        uint32_t advance;
        bool skipped;
    };
    // The limit lies at three chunks, 3 * 2560 = 7680 bytes: exactly that is still believed, and
    // one sample more is not.
    for (const jump_case& c :
         {jump_case{7680, false}, jump_case{7682, true}, jump_case{20000, true}}) {
        open_and_play();
        device->advance(c.advance);
        write_block(mulaw_block(3), 2000);
        // Opening has already written silence, so calls are counted from here rather than from
        // zero.
        const int writes = device->write_calls();
        play.service_tick();
        EXPECT_EQ(device->write_calls() > writes, !c.skipped) << c.advance;
        play.service_tick();  // the following tick resumes from the new cursor
        EXPECT_GT(device->write_calls(), writes) << c.advance;
        const auto ring = device->ring();
        // The block lands right behind the opening chunk in each case: a skipped tick neither
        // moves the write position nor loses the queued sound.
        EXPECT_TRUE(contains_at(ring, kChunk, expanded(mulaw_block(3)))) << c.advance;
        play.close_device();
    }
}

TEST_F(AudioPlayTest, silenceOnlyWhileAtMostOneChunkIsAhead) {
    open_and_play();  // write position 2560, cursor 0
    play.service_tick();
    auto ring = device->ring();
    EXPECT_TRUE(all_zero(ring, kChunk, 2 * kChunk));
    EXPECT_EQ(ring[2 * kChunk], 0xAA);

    play.service_tick();          // 5120 ahead: nothing
    // The write position is now 5120 and the cursor 2558, one sample short of the point where
    // silence is due.
    device->advance(kChunk - 2);  // 2562 ahead: still nothing
    play.service_tick();
    EXPECT_EQ(device->ring()[2 * kChunk], 0xAA);

    // 5120 - 2560 leaves exactly one chunk ahead, and the limit includes that value. The new
    // silence takes the write position to 7680.
    device->advance(2);  // exactly one chunk ahead: one more chunk of silence
    play.service_tick();
    ring = device->ring();
    EXPECT_TRUE(all_zero(ring, 2 * kChunk, 3 * kChunk));
    EXPECT_EQ(ring[3 * kChunk], 0xAA);
}

TEST_F(AudioPlayTest, clockFollowsEachFinishedBlock) {
    struct clock_case {
        bool muted;
        int64_t start;
        int64_t expected;
    };
    // ahead after the block: write 4560 - cursor 641 = 3919 bytes = 244.9375 ms -> 244.
    for (const clock_case& c :
         {clock_case{false, 1, 10000 - 244}, clock_case{false, 0, 0}, clock_case{true, 1, 1}}) {
        clock = c.start;
        open_and_play();
        if (c.muted)
            play.mute();
        // An odd cursor gives a length that is no whole number of milliseconds, so the rounding
        // down of 244.9375 shows.
        device->advance(641);
        write_block(mulaw_block(4), 10000);
        play.service_tick();
        EXPECT_EQ(clock.load(), c.expected) << c.muted << " " << c.start;
        play.close_device();
    }
}

TEST_F(AudioPlayTest, clockWaitsForTheLastPieceOfABlock) {
    open_and_play();
    // 30 blocks fill the ring to 1,440 free bytes; the 31st then goes in pieces.
    for (int i = 0; i < 30; ++i) {
        // The cursor stands still, so the ring fills to 2560 + 30 * 2000 = 62560 of its 64000
        // bytes.
        write_block(mulaw_block(i), 1000 + 125 * i);
        play.service_tick();
    }
    // The earlier blocks have corrected the clock already; a value that no correction would give
    // shows whether the unfinished block touches it.
    clock = 7;
    write_block(mulaw_block(30), 50000);
    play.service_tick();  // 1,424 of 2,000 bytes
    play.service_tick();  // 14 more
    EXPECT_EQ(clock.load(), 7);
    // So far 1,438 bytes are in and 562 remain. The block ends at 62560 + 2000 - 64000 = 560,
    // behind the cursor at 640, and the distance must therefore be taken round the ring.
    device->advance(kTick);  // 648 writable: finishes the block at ring position 560
    play.service_tick();
    // ahead = 560 - 640 around the ring = 63,920 bytes = 3,995 ms
    EXPECT_EQ(clock.load(), 50000 - 3995);
}

TEST_F(AudioPlayTest, unmuteWhileAudibleAndPlayWhileMutedChangeNothing) {
    open_and_play();
    write_block(mulaw_block(5), 100, -300);
    play.service_tick();
    device->advance(1000);
    // Taken before the call, because an unmute that really restarts the ring would rewrite its
    // start and move the cursor back to 0.
    const auto ring = device->ring();
    const uint32_t cursor = device->cursor();
    play.unmute();
    EXPECT_EQ(device->ring(), ring);
    EXPECT_EQ(device->cursor(), cursor);
    EXPECT_EQ(device->current_volume(), -300);
    write_block(mulaw_block(6), 225, -300);
    play.service_tick();  // continues right after the first block
    // The second block starts at 2560 + 2000 = 4560, directly after the first, so the needless
    // unmute left the write position alone as well.
    EXPECT_TRUE(contains_at(device->ring(), kChunk + 2000, expanded(mulaw_block(6))));

    play.pause();
    play.mute();
    // Play must refuse while muted, and the refused call must leave the paused device stopped.
    EXPECT_FALSE(play.play());
    EXPECT_FALSE(device->playing());
    const int writes = device->write_calls();
    write_block(mulaw_block(7), 350);
    play.service_tick();
    EXPECT_EQ(device->write_calls(), writes);
}

TEST_F(AudioPlayTest, muteSilencesAndUnmuteRestartsTheRing) {
    open_and_play();
    write_block(mulaw_block(1), 100, -700);
    play.service_tick();
    device->advance(3000);
    play.mute();
    EXPECT_FALSE(play.is_audible());
    // The public member has to agree with is_audible() after every change.
    EXPECT_FALSE(play.m_unmuted);
    EXPECT_EQ(device->current_volume(), -10000);
    write_block(mulaw_block(2), 225, -400);  // remembered, not applied while muted
    EXPECT_EQ(device->current_volume(), -10000);
    // Empties the queue, so that the block written while muted cannot be what follows the unmute.
    play.clear();
    play.unmute();
    EXPECT_TRUE(play.is_audible());
    EXPECT_TRUE(play.m_unmuted);
    // The volume of the last write, -400, is restored, not the -700 that applied when mute was
    // called.
    EXPECT_EQ(device->current_volume(), -400);
    // A real unmute starts like a fresh open: cursor at 0, one chunk of silence, then new sound at
    // kChunk.
    EXPECT_EQ(device->cursor(), 0u);
    EXPECT_TRUE(all_zero(device->ring(), 0, kChunk));
    write_block(mulaw_block(3), 350);
    play.service_tick();
    EXPECT_TRUE(contains_at(device->ring(), kChunk, expanded(mulaw_block(3))));
}

// A second mute while muted keeps the volume saved by the first: unmute restores the volume
// written before, not silence.
TEST_F(AudioPlayTest, muteTwiceThenUnmuteRestoresTheVolumeWrittenBefore) {
    open_and_play();
    write_block(mulaw_block(1), 100, -700);
    EXPECT_EQ(device->current_volume(), -700);
    play.mute();
    play.mute();
    EXPECT_EQ(device->current_volume(), -10000);
    play.unmute();
    EXPECT_EQ(device->current_volume(), -700);
}

TEST_F(AudioPlayTest, muteSavesSilentVolumeWhenItCannotBeRead) {
    open_and_play();
    write_block(mulaw_block(1), 100, -200);
    // Mute reads the device's volume in order to save it. When the read fails, silence is saved in
    // its place, so unmute does not bring back the -200.
    device->fail_volume_reads(true);
    play.mute();
    play.unmute();
    EXPECT_EQ(device->current_volume(), -10000);
}

TEST_F(AudioPlayTest, pauseFillsTheRingWithSilenceAndResetsThePositions) {
    open_and_play();
    for (int i = 0; i < 3; ++i) {
        write_block(mulaw_block(i), 100 + 125 * i);
        play.service_tick();
        device->advance(kTick);
    }
    write_block(mulaw_block(9), 900);  // still queued at the pause
    play.pause();
    EXPECT_FALSE(device->playing());
    EXPECT_EQ(device->cursor(), 0u);
    EXPECT_TRUE(play.has_buffer());
    const auto ring = device->ring();
    // The whole ring is cleared, sound already played included, since the cursor will pass over
    // all of it again from position 0.
    EXPECT_TRUE(all_zero(ring, 0, kRing));
    play.service_tick();  // stopped: no service
    EXPECT_TRUE(all_zero(device->ring(), 0, kRing));

    ASSERT_TRUE(play.play());
    // After a pause the cursor and the write position are both 0, so the cursor has to move on
    // before there is room behind it for the 2000 bytes.
    device->advance(kChunk);  // 2,560 free behind the cursor at the ring's start
    play.service_tick();      // the write position starts again at 0
    // Block 9 was queued before the pause and is heard after it: pause keeps the queue, while
    // pause_and_clear below empties it.
    EXPECT_TRUE(contains_at(device->ring(), 0, expanded(mulaw_block(9))));

    write_block(mulaw_block(10), 1000);
    play.pause_and_clear();
    ASSERT_TRUE(play.play());
    device->advance(kTick);
    play.service_tick();
    EXPECT_TRUE(all_zero(device->ring(), 0, kRing)) << "the queue was emptied";
}

TEST_F(AudioPlayTest, lostBufferIsRestoredAndNoSoundIsLost) {
    open_and_play();
    const auto block = mulaw_block(8);
    write_block(block, 100);
    device->lose_buffer();
    play.service_tick();
    EXPECT_EQ(device->restores(), 1);
    // The tick that restores the buffer writes nothing there, and the block must stay queued for
    // the next one.
    EXPECT_EQ(device->ring()[kChunk], 0xAA);
    play.service_tick();
    EXPECT_TRUE(contains_at(device->ring(), kChunk, expanded(block)));
}

TEST_F(AudioPlayTest, failingCursorReadWritesNothingUntilItRecovers) {
    open_and_play();
    write_block(mulaw_block(8), 100);
    device->fail_cursor_reads(true);
    const int writes = device->write_calls();
    play.service_tick();
    // Without a cursor the free space is unknown, so the tick does nothing and leaves the block in
    // the queue.
    EXPECT_EQ(device->write_calls(), writes);
    device->fail_cursor_reads(false);
    play.service_tick();
    EXPECT_TRUE(contains_at(device->ring(), kChunk, expanded(mulaw_block(8))));
}

// The sound server goes away while playing and comes back: the output makes a new device (once
// a second while playing, at once on play) with the volume it had, and while it has none it drops
// queued sound at the speed of sound, so that the sound goes on in step.
TEST_F(AudioPlayTest, lostDeviceIsMadeAnewWhilePlaying) {
    open_and_play();
    write_block(mulaw_block(1), 100, -600);
    play.service_tick();
    device->advance(kTick);
    simulated_audio_device* const first = device;
    // Must be set before the device goes away, or the first retry would already succeed.
    create_result = 1;  // no server: no new device either
    first->go_away();
    for (int i = 0; i < 4; ++i)
        write_block(mulaw_block(2 + i), 225 + 125 * i, -600);
    // Counted before the loss is found; the tick that finds it drops nothing, and the loop counts
    // from the tick after it.
    const std::size_t queued = play.queued_blocks();
    const int64_t clock_before = clock.load();
    play.service_tick();  // finds the device lost
    for (uint32_t ticks = 1; ticks <= 8; ++ticks) {
        play.service_tick();
        // Each tick drops 640 bytes, but a block of 2000 leaves the count only when it is used up.
        // The division rounds down: 3 ticks give 1920 / 2000 = 0 blocks, 4 give 1, and 7 give 2.
        EXPECT_EQ(play.queued_blocks(), queued - ticks * kTick / 2000) << ticks;
    }
    // Long enough for two retries at least, and also for the rest of the queued sound to run out.
    for (int i = 0; i < 2 * audio_stream::retry_ticks; ++i)
        play.service_tick();  // retries in vain
    EXPECT_EQ(device, first);
    EXPECT_EQ(clock.load(), clock_before) << "no sound, no clock correction";

    create_result = 0;  // the server is back
    // Stops at the first new device, so that no further tick adds silence to its ring before the
    // checks.
    for (int i = 0; i < audio_stream::retry_ticks && device == first; ++i)
        play.service_tick();
    ASSERT_NE(device, first) << "no new device within a second of ticks";
    EXPECT_TRUE(device->playing());
    EXPECT_EQ(device->current_volume(), -600);
    EXPECT_TRUE(all_zero(device->ring(), 0, kChunk));
    write_block(mulaw_block(7), 900, -600);
    play.service_tick();
    device->advance(kChunk + 2000);
    // Block 7 follows the opening silence directly, which shows that the old blocks were dropped
    // and are not played late.
    EXPECT_TRUE(contains_at(device->played(), kChunk, expanded(mulaw_block(7))));
    EXPECT_NE(clock.load(), clock_before);
}

TEST_F(AudioPlayTest, lostDeviceIsMadeAnewByTheNextPlay) {
    open_and_play();
    simulated_audio_device* const first = device;
    create_result = 1;
    first->go_away();
    play.pause();
    // Play tries to make a device at once and must report failure while the factory has none to
    // give.
    EXPECT_FALSE(play.play()) << "no server yet";
    create_result = 0;
    play.pause();
    ASSERT_TRUE(play.play());
    // No tick has run since the loss, so the new device can only come from the call to play.
    ASSERT_NE(device, first);
    EXPECT_TRUE(device->playing());
    write_block(mulaw_block(3), 100);
    play.service_tick();
    device->advance(kChunk + 2000);
    EXPECT_TRUE(contains_at(device->played(), kChunk, expanded(mulaw_block(3))));
    // Muted, play still does nothing, lost device or not.
    device->go_away();
    play.mute();
    EXPECT_FALSE(play.play());
}

TEST_F(AudioPlayTest, closeReleasesTheDeviceAndReopenStartsAfresh) {
    open_and_play();
    play.mute();
    write_block(mulaw_block(1), 100);
    play.close_device();
    EXPECT_FALSE(play.has_buffer());
    // Closing also ends the mute; a reopened output starts audible.
    EXPECT_TRUE(play.is_audible());
    write_block(mulaw_block(2), 200);  // no device: dropped
    ASSERT_TRUE(play.open_device());
    ASSERT_TRUE(play.play());
    play.service_tick();
    // The chunk from opening and the one from this tick are both silence, so neither the block
    // queued before the close nor the one written after it survived.
    EXPECT_TRUE(all_zero(device->ring(), 0, 2 * kChunk));
}

TEST(PcmQueue, keepsAtMost32FreeNodesAndDropsBeyondItsBound) {
    pcm_queue q;
    const std::vector<uint8_t> bytes(2000, 1);
    for (std::size_t i = 0; i < pcm_queue::max_queued_blocks + 10; ++i) {
        // A push beyond the bound returns false and leaves the blocks already queued as they are.
        EXPECT_EQ(q.push(bytes.data(), bytes.size(), int64_t(i)), i < pcm_queue::max_queued_blocks);
    }
    EXPECT_EQ(q.queued_blocks(), pcm_queue::max_queued_blocks);
    q.clear();
    EXPECT_EQ(q.queued_blocks(), 0u);
    // Clearing hands back far more nodes than are kept for reuse; the surplus must go, or a single
    // burst would hold its memory for good.
    EXPECT_EQ(q.free_nodes(), pcm_queue::max_free_nodes);
    // Drained pieces come in order with their block's stamp.
    q.push(bytes.data(), 3, 11);
    q.push(bytes.data(), 2, 22);
    std::vector<int64_t> stamps;
    auto take = [&](const uint8_t*, uint32_t size, bool ends, int64_t stamp) {
        // Records the stamp for a piece that ends its block and the negative size for one that
        // does not, so a single list shows both order and boundaries.
        stamps.push_back(ends ? stamp : -int64_t(size));
        return true;
    };
    EXPECT_TRUE(q.drain(2, take));
    EXPECT_TRUE(q.drain(2, take));
    EXPECT_TRUE(q.drain(2, take));
    EXPECT_FALSE(q.drain(2, take));
    // The 3-byte block comes as 2 bytes and then 1. That second piece is not filled up from the
    // next block, which keeps one stamp to a piece.
    EXPECT_EQ(stamps, (std::vector<int64_t>{-2, 11, 22}));
}

// The real service thread against a writer thread and a moving cursor (for ThreadSanitizer).
TEST(AudioPlayThreads, serviceThreadPlaysWhatAnotherThreadWrites) {
    std::atomic<int64_t> clock{1};
    // The factory stores this during open_device, before the writer starts, so a plain pointer is
    // enough. The next test needs an atomic, because there the service thread makes a device.
    simulated_audio_device* device = nullptr;
    CAudioPlay play(
        [&] {
            auto d = std::make_unique<simulated_audio_device>();
            device = d.get();
            return d;
        },
        &clock);
    ASSERT_TRUE(play.open_device());
    ASSERT_TRUE(play.play());
    std::vector<uint8_t> expected;
    constexpr int kBlocks = 12;
    for (int i = 0; i < kBlocks; ++i) {
        const auto pcm = expanded(mulaw_block(i));
        expected.insert(expected.end(), pcm.begin(), pcm.end());
    }
    std::thread writer([&] {
        for (int i = 0; i < kBlocks; ++i) {
            const auto block = mulaw_block(i);
            play.write(1000, 0, block.data(), 100000 + 125 * i);
            // Blocks of 125 ms arrive every 5 ms, so the queue stays ahead of the cursor and no
            // silence falls between them.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Move the cursor slowly until everything has been played (or give up after a while).
    bool found = false;
    for (int step = 0; step < 4000 && !found; ++step) {
        // 64 bytes are 4 ms of sound for a 2 ms sleep, at most about twice real speed, so the
        // cursor does not outrun the service thread.
        device->advance(64);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto played = device->played();
        // The place is searched for, because the amount of silence before the first block depends
        // on timing. The 24000 bytes must be in one piece, so a gap or a lost block fails the
        // test.
        found = std::search(played.begin(), played.end(), expected.begin(), expected.end()) !=
                played.end();
    }
    writer.join();
    EXPECT_TRUE(found);
    EXPECT_NE(clock.load(), 1);  // corrected by finished blocks

    // Controls from a third thread while writing and playing go on.
    std::atomic<bool> done{false};
    std::thread control([&] {
        for (int i = 0; i < 20; ++i) {
            play.mute();
            play.clear();
            play.unmute();
            play.play();
            if (i % 5 == 4)
                play.pause();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        // The last round ends in a pause (19 % 5 is 4), so this starts the output again before the
        // other loop is told to stop.
        play.play();
        done = true;
    });
    // This thread keeps writing and moving the cursor for as long as the controls run, so that
    // mute, clear and pause fall between other calls at arbitrary points.
    for (int i = 0; !done; ++i) {
        const auto block = mulaw_block(i);
        play.write(1000, -100, block.data(), 200000 + 125 * i);
        device->advance(640);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    control.join();
    play.pause_and_clear();
    play.close_device();
    EXPECT_FALSE(play.has_buffer());
}

// The service thread makes a lost device anew while a writer goes on (for ThreadSanitizer).
TEST(AudioPlayThreads, serviceThreadMakesALostDeviceAnew) {
    std::atomic<int64_t> clock{1};
    // Both this and the device pointer are used by the factory on the service thread while the
    // test changes or reads them, hence the atomics.
    std::atomic<int> create_result{0};
    std::atomic<simulated_audio_device*> device{nullptr};
    CAudioPlay play(
        [&] {
            auto d = std::make_unique<simulated_audio_device>();
            d->set_create_result(create_result);
            if (create_result == 0)
                device = d.get();
            return d;
        },
        &clock);
    ASSERT_TRUE(play.open_device());
    ASSERT_TRUE(play.play());
    simulated_audio_device* const first = device;
    create_result = 1;
    first->go_away();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; !done; ++i) {
            // The pattern repeats after five blocks. Blocks dropped while there is no device do
            // not matter, since block 4 comes round again.
            const auto block = mulaw_block(i % 5);
            play.write(1000, 0, block.data(), 100000 + 125 * i);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Leaves time for the loss to be noticed while no new device can be made.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    create_result = 0;
    // The service retries once a second; the limit only guards against a hang.
    const auto expected = expanded(mulaw_block(4));
    bool heard = false;
    for (int step = 0; step < 5000 && !heard; ++step) {
        // The cursor is moved only on the new device; until it appears the loop just waits.
        if (device != first)
            device.load()->advance(64);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (device != first) {
            const auto played = device.load()->played();
            heard = std::search(played.begin(), played.end(), expected.begin(), expected.end()) !=
                    played.end();
        }
    }
    // The writer loops until this is set, so the join below would hang without it.
    done = true;
    writer.join();
    EXPECT_TRUE(heard);
    play.close_device();
}

}  // namespace
}  // namespace zeb
