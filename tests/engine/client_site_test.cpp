// The whole engine through the player: generated recordings, the real transform and decoder, and
// the frame number read back from every shown picture.

#include "player/client_site.h"

#include "engine/audio_play.h"
#include "engine/simulated_audio_device.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <future>
#include <mutex>
#include <random>

#include "player_fixtures.h"

namespace zeb {
namespace {

using testing::fixture_file;
using testing::make_fixture;
using testing::wait_until;
using namespace std::chrono_literals;

struct shown {
    int number = -1;
    int64_t frame_offset = 0;
    int64_t index_offset = 0;
    int64_t timestamp = 0;
};

class picture_log {
  public:
    static void callback(const decoded_picture* p, void* context) {
        auto* self = static_cast<picture_log*>(context);
        shown s;
        s.number = gen::read_frame_number(p->planes[0], p->y_stride, p->width, p->height);
        s.frame_offset = p->frame_offset;
        s.index_offset = p->index_offset;
        s.timestamp = p->timestamp;
        std::lock_guard lock(self->m_mutex);
        self->m_shown.push_back(s);
    }
    size_t count() {
        std::lock_guard lock(m_mutex);
        return m_shown.size();
    }
    std::vector<shown> all() {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    std::vector<int> numbers_from(size_t first) {
        std::lock_guard lock(m_mutex);
        std::vector<int> out;
        for (size_t i = first; i < m_shown.size(); ++i)
            out.push_back(m_shown[i].number);
        return out;
    }
    shown at(size_t i) {
        std::lock_guard lock(m_mutex);
        return m_shown.at(i);
    }
    // Waits for n pictures in all, then until none has come for a while (the display paused).
    bool settle(size_t n) {
        if (!wait_until([&] { return count() >= n; }))
            return false;
        size_t before = count();
        for (;;) {
            std::this_thread::sleep_for(250ms);
            const size_t now = count();
            if (now == before)
                return true;
            before = now;
        }
    }

  private:
    std::mutex m_mutex;  // guards m_shown
    std::vector<shown> m_shown;
};

int thread_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

class ClientSiteTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_file = new fixture_file(make_fixture("site.cpd", gen::simple_plan(4, 12, 30)));
    }
    static void TearDownTestSuite() {
        delete s_file;
        s_file = nullptr;
    }

    bool open(const fixture_file& f, bool keep = false) {
        params.file_name = f.path;
        return player.open(&params, &picture_log::callback, &log, keep);
    }
    const gen::recording_manifest& m() { return s_file->manifest; }
    int first_number(size_t group) { return m().groups[group].frames.front().number; }

    static fixture_file* s_file;
    source_open_params params;
    picture_log log;
    CClientSite player;
};

fixture_file* ClientSiteTest::s_file = nullptr;

TEST_F(ClientSiteTest, firstShowsFrameZeroOnceAndLastShowsTheLastGroupsFirstPicture) {
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.play(6));
    ASSERT_TRUE(log.settle(1));
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(log.at(0).number, 0);
    EXPECT_EQ(log.at(0).index_offset, m().first_index_offset);
    EXPECT_EQ(player.get_current_index_offset(), m().first_index_offset);
    EXPECT_EQ(player.get_current_frame_offset(), m().groups[0].frames[0].frame_offset);
    ASSERT_TRUE(player.play(5));
    ASSERT_TRUE(log.settle(2));
    ASSERT_EQ(log.count(), 2u);
    EXPECT_EQ(log.at(1).number, first_number(m().groups.size() - 1));
    EXPECT_EQ(log.at(1).index_offset, m().last_index_offset);
}

TEST_F(ClientSiteTest, forwardPlayShowsEveryFrameOnceInOrder) {
    ASSERT_TRUE(open(*s_file));
    std::vector<int> want;
    for (const auto& g : m().groups) {
        for (const auto& f : g.frames)
            want.push_back(f.number);
    }
    ASSERT_TRUE(player.play(3));
    player.set_speed(4);
    ASSERT_TRUE(log.settle(want.size()));
    EXPECT_EQ(log.numbers_from(0), want);
    EXPECT_EQ(log.all().back().index_offset, player.get_last_index_offset());
    EXPECT_EQ(player.get_current_index_offset(), player.get_last_index_offset());
}

TEST_F(ClientSiteTest, backwardPlayShowsEachGroupsKeyFrameNewestFirstThenTheFirstAgain) {
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.play(5));
    ASSERT_TRUE(log.settle(1));
    const size_t groups = m().groups.size();
    ASSERT_TRUE(player.play(4));
    player.set_speed(4);
    const size_t n = groups + 1;  // groups - 1 earlier groups, then the first twice more
    ASSERT_TRUE(wait_until([&] { return log.count() >= 1 + n; }));
    player.pause();
    std::vector<int> want;
    for (size_t g = groups - 1; g-- > 0;)
        want.push_back(first_number(g));
    want.push_back(first_number(0));
    want.push_back(first_number(0));
    auto got = log.numbers_from(1);
    got.resize(n);
    EXPECT_EQ(got, want);
}

TEST_F(ClientSiteTest, stepForwardWhilePausedShowsTheCurrentPictureThenOneFurtherEachTime) {
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.play(5));
    ASSERT_TRUE(log.settle(1));
    const int last = first_number(m().groups.size() - 1);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(player.play(7));
        ASSERT_TRUE(log.settle(size_t(2 + i)));
        ASSERT_EQ(log.count(), size_t(2 + i));
        EXPECT_EQ(log.at(size_t(1 + i)).number, last + i);  // the first step repeats the picture
    }
    EXPECT_EQ(player.get_mode(), 7);
}

TEST_F(ClientSiteTest, stepBackwardShowsThePreviousGroupsFirstPicture) {
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.play(5));
    ASSERT_TRUE(log.settle(1));
    const size_t groups = m().groups.size();
    for (size_t g = groups - 1; g-- > 0;) {
        ASSERT_TRUE(player.play(8));
        ASSERT_TRUE(log.settle(groups - g));
        EXPECT_EQ(log.all().back().number, first_number(g));
    }
    ASSERT_TRUE(player.play(8));  // from the first group: the first group again
    ASSERT_TRUE(log.settle(groups + 1));
    EXPECT_EQ(log.all().back().number, 0);
    EXPECT_EQ(log.count(), groups + 1);
}

TEST_F(ClientSiteTest, stepsFromARunningPlayFollowOnWithoutGapsAndThenPause) {
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.play(3));
    player.set_speed(1);
    ASSERT_TRUE(wait_until([&] { return log.count() >= 3; }));
    ASSERT_TRUE(player.play(7));
    ASSERT_TRUE(log.settle(4));
    const size_t paused_at = log.count();
    ASSERT_TRUE(player.play(7));
    ASSERT_TRUE(log.settle(paused_at + 1));
    EXPECT_EQ(log.count(), paused_at + 1);
    const auto numbers = log.numbers_from(0);
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], int(i));
    ASSERT_TRUE(player.play(8));  // back from group 0 stays in group 0
    ASSERT_TRUE(log.settle(paused_at + 2));
    EXPECT_EQ(log.all().back().number, 0);
}

TEST_F(ClientSiteTest, seekShowsTheGroupOfTheOffsetFromItsKeyFrame) {
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.play(6));
    ASSERT_TRUE(log.settle(1));
    const auto& g = m().groups;
    struct row {
        int64_t offset;
        int want;
    };
    const row rows[] = {
        {g[2].frames[7].frame_offset, first_number(2)},
        {g[1].frames[0].frame_offset, first_number(1)},
        {100, 0},  // the first sector: from offset 0
        {-1, first_number(g.size() - 1)},
        {m().file_size + 5, first_number(g.size() - 1)},
    };
    size_t n = 1;
    for (const row& r : rows) {
        SCOPED_TRACE(r.offset);
        player.seek(r.offset, 0);
        ASSERT_TRUE(log.settle(++n));
        ASSERT_EQ(log.count(), n);  // mode 6 stays in step mode: one picture
        EXPECT_EQ(log.all().back().number, r.want);
    }
}

TEST_F(ClientSiteTest, scansMatchTheManifest) {
    ASSERT_TRUE(open(*s_file));
    std::vector<int64_t> index, frames;
    std::vector<uint8_t> x;
    for (const auto& g : m().groups) {
        index.push_back(g.index_offset);
        for (const auto& f : g.frames)
            frames.push_back(f.frame_offset), x.push_back(f.g_x);
    }
    EXPECT_EQ(player.get_index_list(3), index);
    EXPECT_EQ(player.get_index_list(4), frames);
    std::vector<uint8_t> gx, gy, gz;
    int has_gps = 0;
    player.get_g_sensor(gx, gy, gz, &has_gps);
    EXPECT_EQ(gx, x);
    EXPECT_EQ(gy.size(), x.size());
    EXPECT_EQ(has_gps, 1);
}

TEST_F(ClientSiteTest, stopWhileTheDisplayIsPausedReturns) {
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.play(6));
    ASSERT_TRUE(log.settle(1));
    auto done = std::async(std::launch::async, [&] { player.pause(); });
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);  // a hang guard, not a timing
    EXPECT_EQ(player.get_mode(), 1);
    EXPECT_EQ(player.get_status(), 3);
}

TEST_F(ClientSiteTest, withoutARecordingEveryOperationIsSafe) {
    EXPECT_FALSE(player.is_open());
    EXPECT_EQ(player.get_status(), 3);
    EXPECT_FALSE(player.play(3));
    player.pause();
    player.seek(0, 0);
    player.set_speed(2);
    EXPECT_EQ(player.get_file_size(), 0);
    EXPECT_TRUE(player.get_index_list(4).empty());
    source_open_params bad;
    bad.file_name = s_file->path;
    bad.open_kind = 1;
    EXPECT_FALSE(player.open(&bad, &picture_log::callback, &log, false));
    EXPECT_FALSE(player.is_open());
    EXPECT_EQ(player.source(), nullptr);
}

TEST_F(ClientSiteTest, openWithKeepReleasesTheEarlierRecording) {
    const fixture_file other = make_fixture("other.cpd", gen::simple_plan(2, 5, 15));
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.play(3));
    player.set_speed(4);
    ASSERT_TRUE(wait_until([&] { return log.count() >= 2; }));
    ASSERT_TRUE(open(other, true));
    const size_t before = log.count();
    EXPECT_EQ(player.get_last_index_offset(), other.manifest.last_index_offset);
    ASSERT_TRUE(player.play(5));
    ASSERT_TRUE(log.settle(before + 1));
    EXPECT_EQ(log.all().back().index_offset, other.manifest.last_index_offset);
}

// Open parameters of the wrong kind are refused before anything is replaced: with keep, the
// recording already open stays open and plays on.
TEST_F(ClientSiteTest, openOfTheWrongKindWithKeepLeavesTheOpenRecording) {
    ASSERT_TRUE(open(*s_file));
    source_open_params bad;
    bad.file_name = s_file->path;
    bad.open_kind = 1;
    EXPECT_FALSE(player.open(&bad, &picture_log::callback, &log, true));
    EXPECT_TRUE(player.is_open());
    EXPECT_EQ(player.get_last_index_offset(), m().last_index_offset);
    ASSERT_TRUE(player.play(6));
    ASSERT_TRUE(log.settle(1));
    EXPECT_EQ(log.at(0).number, 0);
}

TEST_F(ClientSiteTest, timerTickAdvancesTheClockByModeAndSpeed) {
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.stop_timer());  // ticks by hand
    struct row {
        int mode, speed;
        int64_t step;
    };
    const row rows[] = {{3, 1, 30}, {3, 2, 60},  {4, 4, 120}, {0, 1, 30},   {7, 2, 60},
                        {8, 1, 30}, {3, -2, 30}, {7, -4, 30}, {4, -2, -30}, {8, -4, -30},
                        {1, 1, 0},  {5, 2, 0},   {6, -2, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.mode * 100 + r.speed);
        player.set_mode_value(r.mode);
        player.set_speed(r.speed);
        const int64_t before = player.clock();
        player.on_tick();
        EXPECT_EQ(player.clock() - before, r.step);
    }
}

TEST_F(ClientSiteTest, randomOperationsEndWithoutDeadlockOrLostThreads) {
    // A first thread lets a sanitizer start its own helper threads before the count.
    std::thread([] {}).join();
    const int threads_before = thread_count();
    {
        picture_log log2;
        CClientSite p;
        source_open_params sp;
        sp.file_name = s_file->path;
        ASSERT_TRUE(p.open(&sp, &picture_log::callback, &log2, false));
        std::mt19937 rng(5);
        const int speeds[] = {-4, -2, 1, 2, 4};
        const auto& g = m().groups;
        for (int i = 0; i < 300; ++i) {
            switch (rng() % 9) {
                case 0:
                    p.play(3);
                    break;
                case 1:
                    p.play(4);
                    break;
                case 2:
                    p.play(5);
                    break;
                case 3:
                    p.play(6);
                    break;
                case 4:
                    p.play(7);
                    break;
                case 5:
                    p.play(8);
                    break;
                case 6:
                    p.pause();
                    break;
                case 7:
                    p.set_speed(speeds[rng() % 5]);
                    break;
                default: {
                    const auto& gi = g[rng() % g.size()];
                    p.seek(rng() % 4 == 0 ? -1 : gi.frames[rng() % gi.frames.size()].frame_offset,
                           0);
                }
            }
            if (rng() % 3 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 15));
        }
        p.pause();
        p.close(true);
        EXPECT_FALSE(p.is_open());
    }
    EXPECT_TRUE(wait_until([&] { return thread_count() <= threads_before; }, 5s));
}

// The player's timer: a slow tick holds the registry lock while stop_timer runs on another
// thread; stop must return, and no tick may follow it.
class counting_timer : public CMultimediaTimer {
  public:
    ~counting_timer() override { stop_timer(); }
    void on_tick() override {
        ticks.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    std::atomic<int> ticks{0};
};

TEST(MultimediaTimer, stopWhileATickRunsReturnsAndNoTickFollows) {
    counting_timer a, b;
    ASSERT_TRUE(b.start_timer(1));  // a second timer keeps the registry lock busy
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(a.start_timer(1));
        EXPECT_FALSE(a.start_timer(1));  // already running
        EXPECT_TRUE(a.is_timer_running());
        const int seen = a.ticks.load();
        ASSERT_TRUE(wait_until([&] { return a.ticks.load() > seen; }));
        ASSERT_TRUE(a.stop_timer());
        EXPECT_FALSE(a.is_timer_running());
        EXPECT_EQ(a.timer_id(), 0u);
        const int after_stop = a.ticks.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(a.ticks.load(), after_stop);
    }
    EXPECT_TRUE(a.stop_timer());  // stopping a stopped timer succeeds at once
    EXPECT_FALSE(a.start_timer(0));
}

// Forward play with the simulated device, whose cursor this test moves: what the device plays.
class ClientSiteSoundTest : public ClientSiteTest {
  protected:
    // Opens f with a simulated device that listen() can reach.
    void open_with_device(const fixture_file& f) {
        params.audio_factory = [this]() -> std::unique_ptr<AudioDevice> {
            auto d = std::make_unique<simulated_audio_device>();
            std::lock_guard lock(m_device_mutex);
            m_device = d.get();
            return d;
        };
        EXPECT_TRUE(open(f));
    }
    // Moves the cursor about four times faster than real time (at 2560 bytes per 40 ms service
    // tick, below the ring's jump limit) until want_bytes have been played in all or the limit
    // has passed; answers everything played.
    std::vector<uint8_t> listen(size_t want_bytes, std::chrono::milliseconds limit) {
        std::vector<uint8_t> played;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (played.size() < want_bytes && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(20ms);
            std::lock_guard lock(m_device_mutex);
            if (!m_device)
                continue;
            m_device->advance(640);
            played = m_device->played();
        }
        return played;
    }
    // Plays in the given way and listens; pauses before it answers.
    std::vector<uint8_t> play_and_listen(const std::function<void()>& begin, size_t want_bytes,
                                         std::chrono::milliseconds limit = 8s) {
        open_with_device(*s_file);
        begin();
        std::vector<uint8_t> played = listen(want_bytes, limit);
        player.pause();
        return played;
    }
    std::vector<uint8_t> expected_pcm(const gen::recording_manifest& manifest) {
        std::vector<uint8_t> pcm;
        for (const auto& snd : manifest.sounds) {
            for (uint8_t u : snd.mulaw) {
                const auto v = uint16_t(mulaw_expand(u));
                pcm.push_back(uint8_t(v & 0xFF));
                pcm.push_back(uint8_t(v >> 8));
            }
        }
        return pcm;
    }
    std::vector<uint8_t> expected_pcm() { return expected_pcm(m()); }

    // Everything the device has played so far.
    std::vector<uint8_t> played_now() {
        std::lock_guard lock(m_device_mutex);
        return m_device ? m_device->played() : std::vector<uint8_t>{};
    }

    std::mutex m_device_mutex;  // guards m_device between the factory and the test's thread
    simulated_audio_device* m_device = nullptr;
};

TEST_F(ClientSiteSoundTest, forwardPlayAtNormalSpeedPlaysTheFilesSoundInOrder) {
    const auto want = expected_pcm();
    ASSERT_GE(m().sounds.size(), 3u);
    const size_t two_seconds = 2 * 2 * kSoundBytes;
    const auto played = play_and_listen([&] { player.play(3); }, two_seconds + 20000);
    // Silence may come first (the ring starts silent); then the sound, sample for sample.
    const auto start = std::search(played.begin(), played.end(), want.begin(), want.begin() + 64);
    ASSERT_NE(start, played.end()) << "the first sound record was not played";
    const size_t n = std::min(size_t(played.end() - start), want.size());
    ASSERT_GE(n, two_seconds);
    const auto diff = std::mismatch(start, start + ptrdiff_t(n), want.begin());
    EXPECT_EQ(diff.first, start + ptrdiff_t(n))
        << "played differs from the file's sound at byte " << (diff.second - want.begin()) << " of "
        << n << " (start at " << (start - played.begin()) << ")";
}

// Play after a pause (as the still capture and the print do, with no speed change) starts the
// sound again: the next sound record the new reader meets is played from its first sample.
TEST_F(ClientSiteSoundTest, forwardPlayAfterPauseStartsTheSoundAgain) {
    // Long groups, so that the picture on show is still in the first group at the pause.
    const fixture_file f = make_fixture("sound_resume.cpd", gen::simple_plan(3, 90, 30));
    ASSERT_GE(f.manifest.sounds.size(), 2u);
    open_with_device(f);
    ASSERT_TRUE(player.play(3));
    // A shown picture means the reader has passed the first sound record and started the sound.
    ASSERT_TRUE(wait_until([&] { return log.count() >= 1; }));
    player.pause();
    ASSERT_EQ(player.get_current_index_offset(), f.manifest.groups[0].index_offset);
    const size_t before = played_now().size();

    ASSERT_TRUE(player.play(3));  // resumes at the first group: the next sound is the second
    const auto played = listen(before + 2 * kSoundBytes + 40000, 8s);
    player.pause();
    const auto want = expected_pcm(f.manifest);
    const auto second = want.begin() + 2 * kSoundBytes;
    const auto start =
        std::search(played.begin() + ptrdiff_t(before), played.end(), second, second + 64);
    ASSERT_NE(start, played.end())
        << "no sound after the pause (" << played.size() - before << " bytes played)";
    const size_t n = std::min(size_t(played.end() - start), size_t(2 * kSoundBytes));
    EXPECT_GE(n, size_t(kSoundBytes));
    EXPECT_TRUE(std::equal(start, start + ptrdiff_t(n), second));
}

TEST_F(ClientSiteSoundTest, backwardPlayAndDoubleSpeedPlayNoSound) {
    for (int mode : {4, 2}) {
        SCOPED_TRACE(mode);
        const size_t before = log.count();
        const auto played = play_and_listen(
            [&] {
                if (mode == 4) {
                    player.play(5);
                    player.play(4);
                } else {
                    player.set_speed(2);  // before the reader starts, so no second slips through
                    player.play(3);
                }
            },
            20000, 1500ms);
        EXPECT_GT(log.count(), before);  // the play ran
        EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](uint8_t b) { return b == 0; }));
        player.close(true);
    }
}

}  // namespace
}  // namespace zeb
