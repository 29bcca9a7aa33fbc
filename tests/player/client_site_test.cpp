// The whole engine through the player: generated recordings, the real transform and decoder, and
// the frame number read back from every shown picture.

#include "player/client_site.h"
#include "engine/playback_mode.h"

#include "engine/audio_play.h"
#include "engine/simulated_audio_device.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>

#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "common/player_fixtures.h"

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
    // Waits until n pictures in all were shown and the display holds the last one (a step, the
    // first or the last group): no other picture comes until the player is told to go on.
    bool settle(size_t n, const CClientSite& player) {
        return wait_until([&] { return count() >= n && player.is_display_held(); });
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
    ASSERT_TRUE(player.play(kModeFirstGroup));
    ASSERT_TRUE(log.settle(1, player));
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(log.at(0).number, 0);
    EXPECT_EQ(log.at(0).index_offset, m().first_index_offset);
    EXPECT_EQ(player.get_current_index_offset(), m().first_index_offset);
    EXPECT_EQ(player.get_current_frame_offset(), m().groups[0].frames[0].frame_offset);
    ASSERT_TRUE(player.play(kModeLastGroup));
    ASSERT_TRUE(log.settle(2, player));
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
    ASSERT_TRUE(player.play(kModeForward));
    player.set_speed(4);
    ASSERT_TRUE(wait_until([&] { return log.count() >= want.size(); }));
    player.pause();  // joins the engine's threads: no picture can follow, the count is final
    EXPECT_EQ(log.numbers_from(0), want);
    EXPECT_EQ(log.all().back().index_offset, player.get_last_index_offset());
    EXPECT_EQ(player.get_current_index_offset(), player.get_last_index_offset());
}

TEST_F(ClientSiteTest, backwardPlayShowsEachGroupsKeyFrameNewestFirstThenTheFirstAgain) {
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.play(kModeLastGroup));
    ASSERT_TRUE(log.settle(1, player));
    const size_t groups = m().groups.size();
    ASSERT_TRUE(player.play(kModeBackward));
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
    ASSERT_TRUE(player.play(kModeLastGroup));
    ASSERT_TRUE(log.settle(1, player));
    const int last = first_number(m().groups.size() - 1);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(player.play(kModeStepForward));
        ASSERT_TRUE(log.settle(size_t(2 + i), player));
        ASSERT_EQ(log.count(), size_t(2 + i));
        EXPECT_EQ(log.at(size_t(1 + i)).number, last + i);  // the first step repeats the picture
    }
    EXPECT_EQ(player.get_mode(), kModeStepForward);
}

// After PAUSE the position is the picture on screen, and a step shows the one after it.
TEST_F(ClientSiteTest, stepForwardAfterPauseShowsThePictureAfterTheOneOnShow) {
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.play(kModeForward));
    player.set_speed(1);
    ASSERT_TRUE(wait_until([&] { return log.count() >= 3; }));
    player.pause();
    const size_t paused_at = log.count();
    const shown on_show = log.at(paused_at - 1);
    EXPECT_EQ(player.get_current_frame_offset(), on_show.frame_offset);
    EXPECT_EQ(player.get_current_stamp(), on_show.timestamp);
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(player.play(kModeStepForward));
        ASSERT_TRUE(log.settle(paused_at + size_t(i), player));
        ASSERT_EQ(log.count(), paused_at + size_t(i));
        EXPECT_EQ(log.all().back().number, on_show.number + i);
    }
}

TEST_F(ClientSiteTest, stepBackwardShowsThePreviousGroupsFirstPicture) {
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.play(kModeLastGroup));
    ASSERT_TRUE(log.settle(1, player));
    const size_t groups = m().groups.size();
    for (size_t g = groups - 1; g-- > 0;) {
        ASSERT_TRUE(player.play(kModeStepBackward));
        ASSERT_TRUE(log.settle(groups - g, player));
        EXPECT_EQ(log.all().back().number, first_number(g));
    }
    ASSERT_TRUE(player.play(kModeStepBackward));  // from the first group: the first group again
    ASSERT_TRUE(log.settle(groups + 1, player));
    EXPECT_EQ(log.all().back().number, 0);
    EXPECT_EQ(log.count(), groups + 1);
}

TEST_F(ClientSiteTest, stepsFromARunningPlayFollowOnWithoutGapsAndThenPause) {
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.play(kModeForward));
    player.set_speed(1);
    ASSERT_TRUE(wait_until([&] { return log.count() >= 3; }));
    ASSERT_TRUE(player.play(kModeStepForward));
    ASSERT_TRUE(log.settle(4, player));
    const size_t paused_at = log.count();
    ASSERT_TRUE(player.play(kModeStepForward));
    ASSERT_TRUE(log.settle(paused_at + 1, player));
    EXPECT_EQ(log.count(), paused_at + 1);
    const auto numbers = log.numbers_from(0);
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], int(i));
    ASSERT_TRUE(player.play(kModeStepBackward));  // back from group 0 stays in group 0
    ASSERT_TRUE(log.settle(paused_at + 2, player));
    EXPECT_EQ(log.all().back().number, 0);
}

TEST_F(ClientSiteTest, seekShowsTheGroupOfTheOffsetFromItsKeyFrame) {
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.play(kModeFirstGroup));
    ASSERT_TRUE(log.settle(1, player));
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
        ASSERT_TRUE(log.settle(++n, player));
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
    EXPECT_EQ(player.get_index_list(kIndexListGroups), index);
    EXPECT_EQ(player.get_index_list(kIndexListFrames), frames);
    std::vector<uint8_t> gx, gy, gz;
    int has_gps = 0;
    player.get_g_sensor(gx, gy, gz, &has_gps);
    EXPECT_EQ(gx, x);
    EXPECT_EQ(gy.size(), x.size());
    EXPECT_EQ(has_gps, 1);
}

TEST_F(ClientSiteTest, stopWhileTheDisplayIsPausedReturns) {
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.play(kModeFirstGroup));
    ASSERT_TRUE(log.settle(1, player));
    auto done = std::async(std::launch::async, [&] { player.pause(); });
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);  // a hang guard, not a timing
    EXPECT_EQ(player.get_mode(), kModeStopped);
    EXPECT_EQ(player.get_status(), 3);
}

TEST_F(ClientSiteTest, withoutARecordingEveryOperationIsSafe) {
    EXPECT_FALSE(player.is_open());
    EXPECT_EQ(player.get_status(), 3);
    EXPECT_FALSE(player.play(kModeForward));
    player.pause();
    player.seek(0, 0);
    player.set_speed(2);
    EXPECT_EQ(player.get_file_size(), 0);
    EXPECT_TRUE(player.get_index_list(kIndexListFrames).empty());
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
    ASSERT_TRUE(player.play(kModeForward));
    player.set_speed(4);
    ASSERT_TRUE(wait_until([&] { return log.count() >= 2; }));
    ASSERT_TRUE(open(other, true));
    const size_t before = log.count();
    EXPECT_EQ(player.get_last_index_offset(), other.manifest.last_index_offset);
    ASSERT_TRUE(player.play(kModeLastGroup));
    ASSERT_TRUE(log.settle(before + 1, player));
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
    ASSERT_TRUE(player.play(kModeFirstGroup));
    ASSERT_TRUE(log.settle(1, player));
    EXPECT_EQ(log.at(0).number, 0);
}

// The loading worker opens and scans while the UI thread, in its modal dialog, still polls the
// status: each answer is that of no recording or of the whole opened one, never a half-open one.
TEST_F(ClientSiteTest, openAndScanOnAWorkerWhileAnotherThreadPollsTheStatus) {
    ASSERT_TRUE(open(*s_file));  // a recording to replace
    std::atomic<bool> done{false};
    std::vector<int64_t> firsts, sizes;
    std::thread poller([&] {
        while (!done.load()) {
            firsts.push_back(player.get_first_index_offset());
            sizes.push_back(player.get_file_size());
            player.is_open();
            player.get_mode();
            player.get_current_stamp();
            player.get_end_stamp();
            player.get_status();
        }
    });
    scan_result scan;
    bool opened = false;
    std::thread worker([&] {
        params.scan_cache_folder = "";
        opened = open(*s_file);
        scan = player.scan_recording();
    });
    worker.join();
    done = true;
    poller.join();
    ASSERT_TRUE(opened);
    ASSERT_EQ(scan.status, scan_status::complete);
    EXPECT_EQ(scan.frame_offsets, player.get_index_list(kIndexListFrames));
    EXPECT_EQ(scan.index_offsets, player.get_index_list(kIndexListGroups));
    for (int64_t f : firsts)
        EXPECT_TRUE(f == 0 || f == m().first_index_offset) << f;
    for (int64_t n : sizes)
        EXPECT_TRUE(n == 0 || n == m().file_size) << n;
    ASSERT_TRUE(player.play(kModeFirstGroup));
    EXPECT_TRUE(log.settle(1, player));
}

TEST_F(ClientSiteTest, cancelledOpenLeavesNoRecording) {
    ASSERT_TRUE(open(*s_file));
    std::atomic<bool> cancel{true};
    params.open_control.cancel = &cancel;
    EXPECT_FALSE(open(*s_file));
    EXPECT_FALSE(player.is_open());
    EXPECT_EQ(player.get_status(), 3);
    EXPECT_FALSE(player.play(kModeFirstGroup));
    EXPECT_EQ(player.scan_recording().status, scan_status::no_file);
    cancel = false;
    EXPECT_TRUE(open(*s_file));
    EXPECT_TRUE(player.is_open());
}

TEST_F(ClientSiteTest, timerTickAdvancesTheClockByModeAndSpeed) {
    ASSERT_TRUE(open(*s_file));
    ASSERT_TRUE(player.stop_timer());  // ticks by hand
    struct row {
        int mode, speed;
        int64_t step;
    };
    const row rows[] = {
        {kModeForward, 1, 30},        {kModeForward, 2, 60},      {kModeBackward, 4, 120},
        {kModeIdle, 1, 30},           {kModeStepForward, 2, 60},  {kModeStepBackward, 1, 30},
        {kModeForward, -2, 30},       {kModeStepForward, -4, 30}, {kModeBackward, -2, -30},
        {kModeStepBackward, -4, -30}, {kModeStopped, 1, 0},       {kModeLastGroup, 2, 0},
        {kModeFirstGroup, -2, 0}};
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
                    p.play(kModeForward);
                    break;
                case 1:
                    p.play(kModeBackward);
                    break;
                case 2:
                    p.play(kModeLastGroup);
                    break;
                case 3:
                    p.play(kModeFirstGroup);
                    break;
                case 4:
                    p.play(kModeStepForward);
                    break;
                case 5:
                    p.play(kModeStepBackward);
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
    const auto played = play_and_listen([&] { player.play(kModeForward); }, two_seconds + 20000);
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
    ASSERT_TRUE(player.play(kModeForward));
    // A shown picture means the reader has passed the first sound record and started the sound.
    ASSERT_TRUE(wait_until([&] { return log.count() >= 1; }));
    player.pause();
    ASSERT_EQ(player.get_current_index_offset(), f.manifest.groups[0].index_offset);
    const size_t before = played_now().size();

    ASSERT_TRUE(
        player.play(kModeForward));  // resumes at the first group: the next sound is the second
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
    for (const bool backward : {true, false}) {
        SCOPED_TRACE(backward ? "backward play" : "forward play at speed code 2");
        const size_t before = log.count();
        const auto played = play_and_listen(
            [&] {
                if (backward) {
                    player.play(kModeLastGroup);
                    player.play(kModeBackward);
                } else {
                    player.set_speed(2);  // before the reader starts, so no second slips through
                    player.play(kModeForward);
                }
            },
            20000, 1500ms);
        EXPECT_GT(log.count(), before);  // the play ran
        EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](uint8_t b) { return b == 0; }));
        player.close(true);
    }
}

// Sound-only play (no video in the stream mask): nothing but the sound holds the reader back, so
// it waits for room in the sound queue instead of reading on and dropping sound; the sound
// plays on without a gap once the device takes it.
TEST_F(ClientSiteSoundTest, soundOnlyPlayWaitsForRoomInsteadOfDropping) {
    const fixture_file f = make_fixture("sound_only.cpd", gen::simple_plan(20, 5, 5));
    open_with_device(f);
    player.set_stream_mask(0);
    ASSERT_TRUE(player.play(kModeForward));
    c_vela_eye_media_source* source = player.source();
    ASSERT_NE(source, nullptr);
    // The device does not play yet: the reader fills the queue up to its limit and waits there.
    ASSERT_TRUE(wait_until([&] { return source->queued_sound_blocks() >= kMaxQueuedSoundBlocks; }));
    std::this_thread::sleep_for(200ms);  // the reader is held back
    EXPECT_LE(source->queued_sound_blocks(), kMaxQueuedSoundBlocks + 8);

    // Played at twice real speed, the file's sound comes whole and in order well past the
    // point where the reader waited.
    const auto want = expected_pcm(f.manifest);
    const size_t twelve_seconds = 12 * 2 * kSoundBytes;
    const auto played = listen(twelve_seconds + 20000, 20s);
    player.pause();
    const auto start = std::search(played.begin(), played.end(), want.begin(), want.begin() + 64);
    ASSERT_NE(start, played.end()) << "the first sound record was not played";
    const size_t n = std::min(size_t(played.end() - start), want.size());
    ASSERT_GE(n, twelve_seconds);
    EXPECT_TRUE(std::equal(start, start + ptrdiff_t(n), want.begin()));
}

// Sound and picture together, with the simulated device played at real speed by a thread of the
// test: its played bytes are the time base. Across a speed change 2 -> 1, a pause and resume, and
// a seek, every picture shown while sound is heard is within 150 ms of that sound, and at speed 1
// no two pictures of a run come less than half a frame interval apart.
class sound_sync_log {
  public:
    struct entry {
        int phase;
        int64_t timestamp;
        size_t played;  // device bytes played when the picture was shown
    };
    static void callback(const decoded_picture* p, void* context) {
        auto* self = static_cast<sound_sync_log*>(context);
        const size_t played = self->m_played ? self->m_played() : 0;
        std::lock_guard lock(self->m_mutex);
        self->m_entries.push_back({self->phase.load(), p->timestamp, played});
    }
    std::vector<entry> entries() {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    size_t count() {
        std::lock_guard lock(m_mutex);
        return m_entries.size();
    }
    std::atomic<int> phase{0};
    std::function<size_t()> m_played;  // set before the first picture

  private:
    std::mutex m_mutex;  // guards m_entries
    std::vector<entry> m_entries;
};

TEST_F(ClientSiteSoundTest, soundAndPictureStayTogetherAcrossSpeedChangePauseAndSeek) {
    fixture_file f = make_fixture("sync.cpd", gen::simple_plan(14, 30, 30));
    {
        // Noise instead of the generator's tones, so that any 32 samples heard name the one
        // place of the file they come from.
        std::mt19937 rng(7);
        std::fstream file(f.path, std::ios::in | std::ios::out | std::ios::binary);
        for (auto& snd : f.manifest.sounds) {
            for (auto& b : snd.mulaw)
                b = uint8_t(rng() % 0x70);  // loud codes only, never a zero sample
            file.seekp(std::streamoff(snd.offset + kSoundHeaderSize));
            file.write(reinterpret_cast<const char*>(snd.mulaw.data()),
                       std::streamsize(snd.mulaw.size()));
        }
        ASSERT_TRUE(file.good());
    }
    sound_sync_log sync;
    sync.m_played = [this] {
        std::lock_guard lock(m_device_mutex);
        return m_device ? m_device->played_count() : size_t(0);
    };
    params.audio_factory = [this]() -> std::unique_ptr<AudioDevice> {
        auto d = std::make_unique<simulated_audio_device>();
        std::lock_guard lock(m_device_mutex);
        m_device = d.get();
        return d;
    };
    params.file_name = f.path;
    ASSERT_TRUE(player.open(&params, &sound_sync_log::callback, &sync, false));

    // Real speed: 16 bytes a millisecond, caught up from the steady clock every 5 ms, at most
    // 160 ms at a time (a larger jump reads as a glitch of the device). On a busy machine the
    // speaker wakes late and the bytes played lag real time; the largest step and the largest
    // lag seen widen the checks below by exactly that much, so an idle machine checks to 5 ms.
    std::atomic<bool> done{false};
    std::atomic<int64_t> largest_step{80};  // bytes
    std::atomic<int64_t> largest_lag{0};    // bytes
    std::thread speaker([&] {
        const auto begin = std::chrono::steady_clock::now();
        uint64_t given = 0;
        while (!done.load()) {
            std::this_thread::sleep_for(5ms);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - begin);
            const uint64_t due = uint64_t(ms.count()) * 16;
            std::lock_guard lock(m_device_mutex);
            if (m_device == nullptr) {
                given = due;
                continue;
            }
            if (due > given) {
                const uint64_t step = std::min<uint64_t>(due - given, 2560);
                m_device->advance(uint32_t(step));
                given += step;
                largest_step = std::max<int64_t>(largest_step.load(), int64_t(step));
                largest_lag =
                    std::max<int64_t>(largest_lag.load(), int64_t(due - given) + int64_t(step));
            }
        }
    });
    const auto& g = f.manifest.groups;
    auto run_for = [&](size_t pictures) {
        const size_t until = sync.count() + pictures;
        EXPECT_TRUE(wait_until([&] { return sync.count() >= until; }));
    };
    // Phase 1: speed 2 for a while, then 1.
    sync.phase = 1;
    player.set_speed(2);
    ASSERT_TRUE(player.play(kModeForward));
    run_for(45);
    sync.phase = 2;
    player.set_speed(1);
    run_for(60);
    // Phase 3: pause and resume.
    player.pause();
    sync.phase = 3;
    ASSERT_TRUE(player.play(kModeForward));
    player.set_speed(1);
    run_for(60);
    // Phase 4: a seek ahead.
    sync.phase = 4;
    player.seek(g[9].frames[10].frame_offset, 0);
    run_for(60);
    player.pause();
    done = true;
    speaker.join();
    std::vector<uint8_t> played;
    {
        std::lock_guard lock(m_device_mutex);
        ASSERT_NE(m_device, nullptr);
        played = m_device->played();
    }
    const auto want = expected_pcm(f.manifest);
    // The timestamp of the sound just heard: the last 32 samples before `at`, found in the file.
    auto heard_at = [&](size_t at) -> int64_t {
        constexpr size_t kWindow = 64;
        if (at < kWindow || at > played.size())
            return -1;
        const auto first = played.begin() + ptrdiff_t(at - kWindow);
        if (std::all_of(first, first + kWindow, [](uint8_t b) { return b == 0; }))
            return -1;  // silence
        const auto found = std::search(want.begin(), want.end(), first, first + kWindow);
        if (found == want.end())
            return -1;
        const size_t end = size_t(found - want.begin()) + kWindow;
        const size_t record = end / (2 * kSoundBytes);
        if (record >= f.manifest.sounds.size())
            return -1;
        return int64_t(f.manifest.sounds[record].timestamp) + int64_t(end % (2 * kSoundBytes)) / 16;
    };
    const auto entries = sync.entries();
    // Half an interval, less the largest step of the speaker's time base; the sound heard may
    // lag real time by the speaker's largest lag.
    const int64_t half_interval_bytes = (1000 / 30) * 16 / 2 - largest_step.load();
    const int64_t allowed_ms = 150 + largest_lag.load() / 16;
    for (int phase = 2; phase <= 4; ++phase) {
        SCOPED_TRACE("phase " + std::to_string(phase));
        int checked = 0;
        const sound_sync_log::entry* previous = nullptr;
        for (const auto& e : entries) {
            if (e.phase != phase)
                continue;
            if (previous) {
                EXPECT_GE(int64_t(e.played) - int64_t(previous->played), half_interval_bytes)
                    << "pictures " << previous->timestamp << " and " << e.timestamp;
            }
            previous = &e;
            const int64_t heard = heard_at(e.played);
            if (heard < 0)
                continue;
            ++checked;
            EXPECT_LE(std::abs(e.timestamp - heard), allowed_ms)
                << "picture " << e.timestamp << " shown while " << heard << " was heard";
        }
        EXPECT_GE(checked, 20);
    }
}

// Speed 1 brings the sound back in forward play only: after forward play with sound, backward
// play and then speed code 1 leave the sound stopped, and backward play goes on.
TEST_F(ClientSiteSoundTest, speedOneInBackwardPlayLeavesTheSoundStopped) {
    open_with_device(*s_file);
    ASSERT_TRUE(player.play(kModeForward));
    player.set_speed(1);
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard lock(m_device_mutex);
        return m_device && m_device->playing() && log.count() >= 2;
    }));
    ASSERT_TRUE(player.play(kModeBackward));
    player.set_speed(1);
    EXPECT_EQ(player.get_mode(), kModeBackward);
    {
        std::lock_guard lock(m_device_mutex);
        EXPECT_FALSE(m_device->playing());
    }
    const size_t before = log.count();
    ASSERT_TRUE(wait_until([&] { return log.count() > before; }));
    EXPECT_EQ(player.get_mode(), kModeBackward);
    std::lock_guard lock(m_device_mutex);
    EXPECT_FALSE(m_device->playing());
}

}  // namespace
}  // namespace zeb
