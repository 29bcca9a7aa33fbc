#include "engine/media_transform.h"
#include "engine/playback_mode.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_folder.h"
#include "cpd_generator.h"

namespace zeb {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kGroups = 3;
constexpr int kFramesPerGroup = 12;

// A recording written once for the whole suite; frames are rebuilt from its bytes and manifest.
class recording_fixture {
  public:
    static const recording_fixture& get() {
        static recording_fixture instance;
        return instance;
    }

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    const gen::recording_manifest& manifest() const { return m_manifest; }
    const gen::frame_info& info(int group, int k) const {
        return m_manifest.groups[group].frames[k];
    }

    // The k-th frame of a group as the reader thread fills it.
    std::unique_ptr<media_frame> frame(int group, int k) const {
        const gen::group_info& g = m_manifest.groups[group];
        const gen::frame_info& f = g.frames[k];
        auto m = std::make_unique<media_frame>();
        const auto start = m_bytes.begin() + (f.record_offset + kFrameHeaderSize);
        m->payload.allocate(f.payload_size);
        std::copy(start, start + f.payload_size, m->payload.data());
        m->payload_size = static_cast<int32_t>(f.payload_size);
        m->timestamp = f.timestamp;
        m->frame_offset = f.frame_offset;
        m->index_offset = g.index_offset;
        m->index_offset_copy = g.index_offset;
        m->frame_rate = g.frame_rate;
        m->date_time = g.date_time;
        m->g_x = f.g_x;
        m->g_y = f.g_y;
        m->g_z = f.g_z;
        m->speed = g.speed;
        m->latitude = g.latitude;
        m->longitude = g.longitude;
        m->extra = g.extra;
        m->key_frame = f.key ? 1 : 0;
        return m;
    }

  private:
    recording_fixture() {
        const test_support::temp_folder dir("zeb_media_transform_");
        const std::string path = dir.file("fixture.cpd");
        gen::recording_plan plan = gen::simple_plan(kGroups, kFramesPerGroup, 30);
        m_ok = gen::write_recording(path, plan, &m_manifest, &m_error);
        if (m_ok) {
            std::ifstream in(path, std::ios::binary);
            m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            m_ok = static_cast<int64_t>(m_bytes.size()) == m_manifest.file_size &&
                   m_manifest.groups.size() == kGroups;
        }
    }

    bool m_ok = false;
    std::string m_error;
    gen::recording_manifest m_manifest;
    std::vector<char> m_bytes;
};

struct shown_picture {
    int number;  // the frame number drawn into the picture
    int64_t timestamp;
    int64_t frame_offset;
};

// Collects every shown picture; the picture callback runs on the transform's threads.
class picture_log {
  public:
    static void callback(const decoded_picture* p, void* context) {
        auto* self = static_cast<picture_log*>(context);
        const int number = gen::read_frame_number(p->planes[0], p->y_stride, p->width, p->height);
        {
            std::lock_guard lock(self->m_mutex);
            self->m_shown.push_back({number, p->timestamp, p->frame_offset});
        }
        self->m_cv.notify_all();
    }

    // Waits until n pictures were shown; the timeout only keeps a broken build from hanging.
    bool wait_for(size_t n) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, 20s, [&] { return m_shown.size() >= n; });
    }
    std::vector<shown_picture> shown() {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    std::vector<int> numbers() {
        std::vector<int> out;
        for (const shown_picture& s : shown())
            out.push_back(s.number);
        return out;
    }
    size_t count() {
        std::lock_guard lock(m_mutex);
        return m_shown.size();
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_shown.clear();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<shown_picture> m_shown;
};

// Polls a condition of the transform's state; false when it never became true.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A transform that records the pacing it asks for instead of waiting.
class recording_transform : public c_hdvr_media_transform {
  public:
    using c_hdvr_media_transform::c_hdvr_media_transform;
    // The threads call wait() until they end: stop them before this class's members go.
    ~recording_transform() override { stop(true); }
    struct request {
        std::chrono::microseconds count;
        std::chrono::milliseconds unit;
    };
    std::vector<request> requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

  protected:
    void wait(std::chrono::microseconds count, std::chrono::milliseconds unit) override {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({count, unit});
    }

  private:
    std::mutex m_mutex;
    std::vector<request> m_requests;
};

class MediaTransform : public ::testing::Test {
  protected:
    void SetUp() override {
        const recording_fixture& fx = recording_fixture::get();
        ASSERT_TRUE(fx.ok()) << fx.error();
    }

    const recording_fixture& fx() const { return recording_fixture::get(); }

    bool start(I_media_transform& t, int32_t mode) {
        m_mode = mode;
        return t.start(&m_clock, &m_clock_started, &m_mode, &m_enable_audio);
    }
    void push_group(I_media_transform& t, int group, int from = 0) {
        for (int k = from; k < kFramesPerGroup; ++k)
            t.push(fx().frame(group, k));
    }
    std::vector<int> numbers_of_group(int group, int from = 0) const {
        std::vector<int> out;
        for (int k = from; k < kFramesPerGroup; ++k)
            out.push_back(fx().info(group, k).number);
        return out;
    }

    std::atomic<int64_t> m_clock{0};
    std::atomic<uint8_t> m_clock_started{0};
    std::atomic<int32_t> m_mode{3};
    std::atomic<uint8_t> m_enable_audio{0};
    picture_log m_log;
};

// Forward play shows every pushed frame once and in order, from the first frame pushed after
// each restart: the decoder's first pictures are not thrown away.
TEST_F(MediaTransform, forwardPlayShowsEveryFrameOnceFromTheFirstAfterEachRestart) {
    for (const int code : {1, 2, 4}) {
        SCOPED_TRACE("speed code " + std::to_string(code));
        m_log.clear();
        m_clock = 0;
        m_clock_started = 0;
        c_hdvr_media_transform t(&picture_log::callback, &m_log);
        t.set_speed(code);
        ASSERT_TRUE(start(t, kModeForward));
        push_group(t, 0);
        push_group(t, 1);
        ASSERT_TRUE(m_log.wait_for(2 * kFramesPerGroup));
        std::vector<int> expected = numbers_of_group(0);
        const std::vector<int> second = numbers_of_group(1);
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(m_log.numbers(), expected);
        // The first picture after a restart defines the clock.
        EXPECT_EQ(m_clock.load(), fx().info(0, 0).timestamp);
        EXPECT_EQ(m_clock_started.load(), 1);

        // A restart, as the source does for a seek: the new run starts at a group's key frame.
        t.stop(true);
        m_log.clear();
        m_clock_started = 0;
        ASSERT_TRUE(start(t, kModeForward));
        push_group(t, 2);
        ASSERT_TRUE(m_log.wait_for(kFramesPerGroup));
        EXPECT_EQ(m_log.numbers(), numbers_of_group(2));
        EXPECT_EQ(m_clock.load(), fx().info(2, 0).timestamp);
        EXPECT_EQ(t.get_shown_frame_offset(), fx().info(2, kFramesPerGroup - 1).frame_offset);
        EXPECT_EQ(t.get_shown_index_offset(), fx().manifest().groups[2].index_offset);
        t.stop(true);
    }
}

// Frames that come before any key frame cannot be decoded and show nothing; from the next key
// frame on every picture shows, the key frame first.
TEST_F(MediaTransform, framesBeforeTheFirstKeyFrameShowNothing) {
    c_hdvr_media_transform t(&picture_log::callback, &m_log);
    t.set_speed(4);
    ASSERT_TRUE(start(t, kModeForward));
    push_group(t, 0, 3);
    push_group(t, 1);
    ASSERT_TRUE(m_log.wait_for(kFramesPerGroup));
    EXPECT_TRUE(eventually([&] { return t.get_queue_length() == 0; }));
    t.stop(true);
    EXPECT_EQ(m_log.numbers(), numbers_of_group(1));
}

// Step mode with no target shows exactly the next picture and then holds until resumed; stop
// while held returns and ends the threads.
TEST_F(MediaTransform, stepShowsTheNextPictureThenHoldsUntilResumedOrStopped) {
    c_hdvr_media_transform t(&picture_log::callback, &m_log);
    t.set_step(true, -1);
    ASSERT_TRUE(start(t, kModeStepForward));
    push_group(t, 0);
    ASSERT_TRUE(m_log.wait_for(1));
    // Held on the shown picture: the next frame is not even taken from the queue.
    EXPECT_EQ(t.get_queue_length(), kFramesPerGroup - 1);
    EXPECT_EQ(m_log.numbers(), std::vector<int>{fx().info(0, 0).number});
    EXPECT_EQ(t.get_next_timestamp(), fx().info(0, 1).timestamp);

    // Another step target of -1 and a resume: one more picture, then held again.
    t.set_step(true, -1);
    t.set_running(true);
    ASSERT_TRUE(m_log.wait_for(2));
    EXPECT_TRUE(eventually([&] { return t.get_queue_length() == kFramesPerGroup - 2; }));
    EXPECT_EQ(m_log.count(), 2u);

    // Resumed without step mode: the rest plays on.
    t.set_running(true);
    ASSERT_TRUE(m_log.wait_for(kFramesPerGroup));
    EXPECT_EQ(m_log.numbers(), numbers_of_group(0));

    // Held again, then stopped: stop returns, and nothing more is shown afterwards.
    t.set_step(true, -1);
    push_group(t, 1);
    ASSERT_TRUE(m_log.wait_for(kFramesPerGroup + 1));
    t.stop(true);
    EXPECT_EQ(t.get_queue_length(), 0);
    const size_t after_stop = m_log.count();
    t.push(fx().frame(2, 0));
    EXPECT_EQ(t.get_queue_length(), 1);  // no decode thread takes it any more
    EXPECT_EQ(m_log.count(), after_stop);
}

// The reader's back-pressure: a bounded push into a full queue waits until the decode thread
// takes a frame, and a stop of the transform releases it too (keeping the frame queued).
TEST_F(MediaTransform, aBoundedPushWaitsForTheDecoderOrTheStop) {
    c_hdvr_media_transform t(&picture_log::callback, &m_log);
    t.set_step(true, -1);
    ASSERT_TRUE(start(t, kModeStepForward));
    for (int i = 0; i <= kMaxQueuedFrames; ++i)
        t.push(fx().frame(0, i % kFramesPerGroup));
    ASSERT_TRUE(m_log.wait_for(1));  // held on the first picture with the bound reached
    ASSERT_EQ(t.get_queue_length(), kMaxQueuedFrames);

    std::stop_source never;
    const auto bounded_push = [&] {
        return std::async(std::launch::async,
                          [&] { t.push_bounded(fx().frame(0, 1), never.get_token()); });
    };
    auto pushed = bounded_push();
    // A failed check must not leave the test waiting for its own producer.
    const std::unique_ptr<c_hdvr_media_transform, void (*)(c_hdvr_media_transform*)> release(
        &t, [](c_hdvr_media_transform* p) { p->stop(false); });
    ASSERT_TRUE(eventually([&] { return t.get_queue_length() == kMaxQueuedFrames + 1; }));
    EXPECT_EQ(pushed.wait_for(0s), std::future_status::timeout);
    t.set_step(true, -1);
    t.set_running(true);  // one step: the decoder takes one frame
    ASSERT_EQ(pushed.wait_for(20s), std::future_status::ready);
    ASSERT_TRUE(m_log.wait_for(2));
    EXPECT_EQ(t.get_queue_length(), kMaxQueuedFrames);

    pushed = bounded_push();
    ASSERT_TRUE(eventually([&] { return t.get_queue_length() == kMaxQueuedFrames + 1; }));
    EXPECT_EQ(pushed.wait_for(0s), std::future_status::timeout);
    t.stop(false);
    ASSERT_EQ(pushed.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(t.get_queue_length(), kMaxQueuedFrames + 1);
    EXPECT_EQ(m_log.count(), 2u);
}

// A step target skips the pictures before it and holds on the first one not below it.
TEST_F(MediaTransform, stepTargetSkipsEarlierPictures) {
    c_hdvr_media_transform t(&picture_log::callback, &m_log);
    const int target = 5;
    t.set_step(true, fx().info(1, target).timestamp);
    t.set_speed(0);
    ASSERT_TRUE(start(t, kModeStepForward));
    push_group(t, 1);
    ASSERT_TRUE(m_log.wait_for(1));
    EXPECT_EQ(t.get_queue_length(), kFramesPerGroup - target - 1);
    ASSERT_EQ(m_log.count(), 1u);
    EXPECT_EQ(m_log.numbers()[0], fx().info(1, target).number);
    EXPECT_EQ(t.get_shown_timestamp(), fx().info(1, target).timestamp);
    t.stop(true);
}

// Backward play: key frames pushed newest group first come out one picture per group, in the
// order pushed, the last one included although nothing follows it.
TEST_F(MediaTransform, backwardPlayShowsOneKeyFramePerGroup) {
    c_hdvr_media_transform t(&picture_log::callback, &m_log);
    t.set_speed(4);
    ASSERT_TRUE(start(t, kModeBackward));
    for (int g = kGroups - 1; g >= 0; --g)
        t.push(fx().frame(g, 0));
    // From the first group the source reads the same group again.
    t.push(fx().frame(0, 0));
    ASSERT_TRUE(m_log.wait_for(kGroups + 1));
    std::vector<int> expected;
    for (int g = kGroups - 1; g >= 0; --g)
        expected.push_back(fx().info(g, 0).number);
    expected.push_back(fx().info(0, 0).number);
    EXPECT_EQ(m_log.numbers(), expected);
    EXPECT_EQ(t.get_shown_frame_offset(), fx().info(0, 0).frame_offset);
    t.stop(true);
}

// Backward play held in step mode: stop releases the display thread too.
TEST_F(MediaTransform, stopReleasesAHeldBackwardDisplay) {
    c_hdvr_media_transform t(&picture_log::callback, &m_log);
    t.set_speed(4);
    ASSERT_TRUE(start(t, kModeBackward));
    t.push(fx().frame(2, 0));
    ASSERT_TRUE(m_log.wait_for(1));
    t.set_step(true, -1);
    t.push(fx().frame(1, 0));
    t.push(fx().frame(0, 0));
    ASSERT_TRUE(m_log.wait_for(2));
    EXPECT_EQ(m_log.numbers()[1], fx().info(1, 0).number);
    t.stop(true);
    EXPECT_EQ(m_log.count(), 2u);
    // A new run after the stop starts cleanly.
    t.set_step(false, -1);
    m_log.clear();
    ASSERT_TRUE(start(t, kModeForward));
    push_group(t, 0);
    ASSERT_TRUE(m_log.wait_for(kFramesPerGroup));
    EXPECT_EQ(m_log.numbers(), numbers_of_group(0));
    t.stop(true);
}

// A held backward display resumed by a step and stopped at once: whenever stop comes, it
// returns. The display thread must not swallow the stop's signal by pausing itself after it.
TEST_F(MediaTransform, stopRightAfterABackwardStepReturns) {
    c_hdvr_media_transform t(&picture_log::callback, &m_log);
    t.set_speed(4);
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        m_log.clear();
        // Held on the first group's key frame: the pictures after it wait in the same buffer, so
        // the step shows the next one without waiting for a buffer.
        t.set_step(true, fx().info(0, 0).timestamp);
        ASSERT_TRUE(start(t, kModeBackward));
        t.push(fx().frame(1, 0));
        push_group(t, 0);
        ASSERT_TRUE(m_log.wait_for(1));
        // Something else takes the step lock all the while, as a real caller may.
        std::atomic<bool> done{false};
        std::thread other([&] {
            while (!done.load())
                t.set_step(true, -1);
        });
        t.set_step(true, -1);
        t.set_running(true);
        // Over the time the display thread takes to wake, show the next picture and hold.
        const auto spin = std::chrono::microseconds(rng() % 3000);
        const auto until = std::chrono::steady_clock::now() + spin;
        while (std::chrono::steady_clock::now() < until) {
        }
        auto stopped = std::async(std::launch::async, [&] { t.stop(true); });
        const bool returned = stopped.wait_for(10s) == std::future_status::ready;  // hang guard
        done = true;
        other.join();
        ASSERT_TRUE(returned);
        EXPECT_LE(m_log.count(), 2u);
    }
}

// The pacing asked for at each speed code and frame rate: the unit of the wait, and never more
// than one interval at that speed.
TEST_F(MediaTransform, pacingWaitsFollowSpeedCodeAndFrameRate) {
    struct pacing_case {
        int code;
        int fps;
        int unit_ms;  // 0: no wait
    };
    const pacing_case cases[] = {
        {4, 30, 2}, {4, 15, 2}, {4, 10, 4}, {4, 5, 8},  {2, 30, 3}, {2, 15, 6},   {2, 10, 7},
        {2, 5, 8},  {1, 30, 7}, {1, 15, 7}, {1, 10, 8}, {1, 5, 9},  {-2, 30, 10}, {-4, 5, 9},
    };
    for (const pacing_case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " at " + std::to_string(c.fps) + " fps");
        m_log.clear();
        recording_transform t(&picture_log::callback, &m_log);
        t.set_speed(c.code);
        ASSERT_TRUE(start(t, kModeForward));
        for (int k = 0; k < 4; ++k) {
            std::unique_ptr<media_frame> f = fx().frame(0, k);
            f->frame_rate = c.fps;
            t.push(std::move(f));
        }
        ASSERT_TRUE(m_log.wait_for(4));
        // Each picture asks for its wait after it is shown.
        if (c.unit_ms != 0) {
            EXPECT_TRUE(eventually([&] { return t.requests().size() == 4; }));
        }
        t.stop(true);
        std::vector<int> expected = numbers_of_group(0);
        expected.resize(4);
        EXPECT_EQ(m_log.numbers(), expected);
        const std::vector<recording_transform::request> requests = t.requests();
        if (c.unit_ms == 0) {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        ASSERT_EQ(requests.size(), 4u);
        const auto interval = std::chrono::microseconds(1000000 / c.fps);
        const auto period = c.code > 1 ? interval / c.code : interval * (c.code < 0 ? -c.code : 1);
        for (const auto& r : requests) {
            EXPECT_EQ(r.unit, std::chrono::milliseconds(c.unit_ms));
            EXPECT_LE(r.count, period);
        }
    }
}

// With sound, a picture waits for the clock while it is more than 240 ms ahead; one more than
// 1740 ms ahead moves the clock instead. Stop releases the wait.
TEST_F(MediaTransform, soundSyncWaitsForTheClockOrMovesItForward) {
    c_hdvr_media_transform t(&picture_log::callback, &m_log);
    m_clock = 1;  // running and started: the first picture does not define it
    m_clock_started = 1;
    m_enable_audio = 1;
    ASSERT_TRUE(start(t, kModeForward));
    for (int k = 0; k < 3; ++k)
        t.push(fx().frame(0, k));
    const int64_t ts0 = fx().info(0, 0).timestamp;
    const int64_t ts1 = fx().info(0, 1).timestamp;
    const int64_t ts2 = fx().info(0, 2).timestamp;
    ASSERT_GT(ts0, 1 + 240 + 1500);
    // Frame 0 jumped the clock to 240 ms before itself; frame 1 is then 33 ms too far ahead and
    // is held before it is shown.
    ASSERT_TRUE(eventually([&] { return t.is_waiting() && t.get_wait_target() == ts1; }));
    EXPECT_EQ(m_clock.load(), ts0 - 240);
    EXPECT_EQ(m_log.count(), 1u);
    // The clock's writers advance it: frame 1 is shown, and frame 2 waits in turn.
    m_clock = ts1 - 240;
    ASSERT_TRUE(m_log.wait_for(2));
    ASSERT_TRUE(eventually([&] { return t.get_wait_target() == ts2; }));
    EXPECT_EQ(m_log.count(), 2u);
    m_clock = ts2 - 240;
    ASSERT_TRUE(m_log.wait_for(3));
    EXPECT_EQ(m_log.numbers(), (std::vector<int>{fx().info(0, 0).number, fx().info(0, 1).number,
                                                 fx().info(0, 2).number}));
    t.stop(true);
    EXPECT_FALSE(t.is_waiting());
    EXPECT_EQ(t.get_wait_target(), -1);
}

// A stop that ends the wait for the clock leaves the picture that waited unshown: the last-shown
// values still describe the picture the callback had last.
TEST_F(MediaTransform, aStopDuringTheWaitForTheClockKeepsThePictureOnShowAsTheLastShown) {
    c_hdvr_media_transform t(&picture_log::callback, &m_log);
    m_enable_audio = 1;
    ASSERT_TRUE(start(t, kModeForward));
    push_group(t, 0);
    // The first picture sets the clock, which then stands still: the pictures up to 240 ms ahead
    // are shown, the next one waits for the clock.
    const int64_t ts0 = fx().info(0, 0).timestamp;
    int waiting = 0;
    while (waiting < kFramesPerGroup && fx().info(0, waiting).timestamp <= ts0 + 240)
        ++waiting;
    ASSERT_LT(waiting, kFramesPerGroup);
    const int64_t held = fx().info(0, waiting).timestamp;
    ASSERT_TRUE(eventually([&] { return t.is_waiting() && t.get_wait_target() == held; }));
    t.stop(true);
    const std::vector<shown_picture> shown = m_log.shown();
    ASSERT_EQ(shown.size(), size_t(waiting));
    EXPECT_EQ(t.get_shown_timestamp(), shown.back().timestamp);
    EXPECT_EQ(t.get_shown_frame_offset(), shown.back().frame_offset);
}

// The reader's wait for a run's first picture ends once that picture has been handed to the
// callback, at a requested stop, at the transform's stop, and once every pushed frame is
// finished without a picture (none could be shown); each run waits for a picture of its own.
// The first picture is held back by the sound clock until the test moves the clock on.
TEST_F(MediaTransform, theWaitForTheFirstPictureEndsWithItAtAStopOrWhenNoneCanCome) {
    c_hdvr_media_transform t(&picture_log::callback, &m_log);
    const int64_t ts0 = fx().info(0, 0).timestamp;
    const auto start_held = [&] {
        m_log.clear();
        m_clock = ts0 - 240 - 500;  // behind, but not so far that the picture moves the clock
        m_clock_started = 1;
        m_enable_audio = 1;
        ASSERT_TRUE(start(t, kModeForward));
        push_group(t, 0);
        ASSERT_TRUE(eventually([&] { return t.is_waiting() && t.get_wait_target() == ts0; }));
    };
    // Each waiter answers the pictures shown when its wait ended.
    const auto waiter = [&](std::stop_token stop) {
        return std::async(std::launch::async, [this, &t, stop] {
            t.wait_first_picture(stop);
            return m_log.count();
        });
    };
    // The timeouts only keep a broken build from hanging.
    const auto ends = [](std::future<size_t>& f) {
        return f.wait_for(20s) == std::future_status::ready;
    };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        start_held();
        std::stop_source stop;
        std::future<size_t> asked_to_stop = waiter(stop.get_token());
        std::future<size_t> until_shown = waiter({});
        stop.request_stop();
        ASSERT_TRUE(ends(asked_to_stop));
        EXPECT_EQ(asked_to_stop.get(), 0u);
        m_clock = ts0 - 240;  // the clock reaches the picture
        ASSERT_TRUE(ends(until_shown));
        EXPECT_GE(until_shown.get(), 1u);
        t.stop(true);
    }
    start_held();
    std::future<size_t> until_stopped = waiter({});
    t.stop(true);
    ASSERT_TRUE(ends(until_stopped));
    EXPECT_EQ(until_stopped.get(), 0u);
    // Frames before any key frame show nothing: the wait ends once they are all finished.
    m_enable_audio = 0;
    ASSERT_TRUE(start(t, kModeForward));
    push_group(t, 0, 3);
    std::future<size_t> none_can_come = waiter({});
    ASSERT_TRUE(ends(none_can_come));
    EXPECT_EQ(none_can_come.get(), 0u);
    EXPECT_EQ(t.get_queue_length(), 0);
    t.stop(true);
}

// Position queries answer from the first pushed frame before any picture is shown; later pushes
// do not move them; a restart resets them.
TEST_F(MediaTransform, lastShownValuesAnswerRightAfterPush) {
    c_hdvr_media_transform t(&picture_log::callback, &m_log);
    EXPECT_EQ(t.get_shown_frame_offset(), -1);
    EXPECT_EQ(t.get_shown_timestamp(), 0);
    t.set_step(true, INT64_MAX);  // skips every picture: nothing is shown
    ASSERT_TRUE(start(t, kModeStepForward));
    EXPECT_EQ(t.get_shown_index_offset(), -1);
    int32_t a = 0, b = 0;
    t.get_reserved_pair(a, b);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
    t.push(fx().frame(1, 3));
    EXPECT_EQ(t.get_shown_frame_offset(), fx().info(1, 3).frame_offset);
    EXPECT_EQ(t.get_shown_index_offset(), fx().manifest().groups[1].index_offset);
    EXPECT_EQ(t.get_shown_index_offset_copy(), fx().manifest().groups[1].index_offset);
    EXPECT_EQ(t.get_shown_timestamp(), fx().info(1, 3).timestamp);
    EXPECT_EQ(t.get_base_offset(), 0);
    t.get_reserved_pair(a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    t.push(fx().frame(1, 4));
    EXPECT_EQ(t.get_shown_frame_offset(), fx().info(1, 3).frame_offset);
    EXPECT_TRUE(eventually([&] { return t.get_queue_length() == 0; }));
    EXPECT_EQ(m_log.count(), 0u);
    t.stop(true);
    t.set_step(false, -1);
    ASSERT_TRUE(start(t, kModeForward));
    EXPECT_EQ(t.get_shown_frame_offset(), -1);
    EXPECT_EQ(t.get_shown_timestamp(), 0);
    t.stop(true);
}

// The queue counts what waits for the decoder, answers its first timestamp and is emptied by
// flush, also past the free list's 32 spare nodes.
TEST_F(MediaTransform, queueCountsPeeksAndFlushes) {
    c_hdvr_media_transform t(&picture_log::callback, &m_log);
    EXPECT_EQ(t.get_queue_length(), 0);
    EXPECT_EQ(t.get_next_timestamp(), -1);
    for (int round = 0; round < 2; ++round) {
        for (int g = 0; g < kGroups; ++g)
            push_group(t, g);
        EXPECT_EQ(t.get_queue_length(), kGroups * kFramesPerGroup);
        EXPECT_EQ(t.get_next_timestamp(), fx().info(0, 0).timestamp);
        t.flush();
        EXPECT_EQ(t.get_queue_length(), 0);
        EXPECT_EQ(t.get_next_timestamp(), -1);
    }
    // Frames queued before start are decoded once the thread runs.
    push_group(t, 0);
    t.set_speed(4);
    ASSERT_TRUE(start(t, kModeForward));
    ASSERT_TRUE(m_log.wait_for(kFramesPerGroup));
    EXPECT_EQ(m_log.numbers(), numbers_of_group(0));
    EXPECT_EQ(t.get_queue_length(), 0);
    t.stop(true);
}

// Damaged records - frame rate 0, a payload larger than the work buffer or than its own block,
// an empty payload - are dropped without harm; the frames around them still play in order.
TEST_F(MediaTransform, damagedFramesAreSkipped) {
    c_hdvr_media_transform t(&picture_log::callback, &m_log);
    ASSERT_TRUE(start(t, kModeForward));
    t.push(fx().frame(0, 0));
    t.push(fx().frame(0, 1));

    std::unique_ptr<media_frame> rate0 = fx().frame(0, 2);
    rate0->frame_rate = 0;
    t.push(std::move(rate0));

    // Larger than the work buffer, with a block that really holds that many bytes.
    std::unique_ptr<media_frame> oversized = fx().frame(0, 2);
    const size_t too_big = c_hdvr_media_transform::kWorkBufferSize + 1;
    aligned_buffer big(too_big);
    std::memcpy(big.data(), oversized->payload.data(), oversized->payload_size);
    oversized->payload = std::move(big);
    oversized->payload_size = static_cast<int32_t>(too_big);
    t.push(std::move(oversized));

    // A size field beyond the frame's own block, and an empty payload.
    std::unique_ptr<media_frame> lying = fx().frame(0, 2);
    lying->payload_size = static_cast<int32_t>(lying->payload.size() + 4096);
    t.push(std::move(lying));
    std::unique_ptr<media_frame> empty = fx().frame(0, 2);
    empty->payload.release();
    t.push(std::move(empty));

    t.push(fx().frame(0, 2));
    t.push(fx().frame(0, 3));
    ASSERT_TRUE(m_log.wait_for(4));
    EXPECT_TRUE(eventually([&] { return t.get_queue_length() == 0; }));
    t.stop(true);
    EXPECT_EQ(m_log.numbers(), (std::vector<int>{fx().info(0, 0).number, fx().info(0, 1).number,
                                                 fx().info(0, 2).number, fx().info(0, 3).number}));
}

// Many quick restarts, pauses and flushes while frames flow: every run ends, nothing leaks.
TEST_F(MediaTransform, restartsPausesAndFlushesInALoopEndCleanly) {
    c_hdvr_media_transform t(&picture_log::callback, &m_log);
    for (int i = 0; i < 24; ++i) {
        const int32_t mode = i % 3 == 0 ? kModeBackward : kModeForward;
        t.set_speed(i % 2 ? 4 : 2);
        t.set_step(i % 5 == 0, -1);
        const size_t before = m_log.count();
        ASSERT_TRUE(start(t, mode));
        EXPECT_FALSE(start(t, mode));  // already running
        for (int k = 0; k < 4; ++k)
            t.push(fx().frame(i % kGroups, mode == kModeBackward ? 0 : k));
        if (i % 4 == 1)
            t.set_running(false);
        if (i % 4 == 2)
            t.flush();
        if (i % 4 == 3) {
            EXPECT_TRUE(m_log.wait_for(before + 1));
        }
        t.stop(i % 2 == 0);
    }
    // The run after all that plays a whole group.
    t.flush();
    t.set_step(false, -1);
    t.set_running(true);
    m_log.clear();
    ASSERT_TRUE(start(t, kModeForward));
    push_group(t, 1);
    ASSERT_TRUE(m_log.wait_for(kFramesPerGroup));
    EXPECT_EQ(m_log.numbers(), numbers_of_group(1));
    t.stop(true);
}

// A transform on a clock of the test's own: time moves only by the waits it asks for, each
// of which is taken as waited in full. The waits asked for are then exact.
class injected_clock_transform : public c_hdvr_media_transform {
  public:
    using c_hdvr_media_transform::c_hdvr_media_transform;
    ~injected_clock_transform() override { stop(true); }
    std::vector<std::chrono::microseconds> counts() {
        std::lock_guard lock(m_mutex);
        return m_counts;
    }
    std::vector<std::chrono::milliseconds> units() {
        std::lock_guard lock(m_mutex);
        return m_units;
    }

    // Time spent outside the waits (decoding, drawing).
    void advance(std::chrono::microseconds d) {
        std::lock_guard lock(m_mutex);
        m_now += d;
    }
    steady::time_point time() const { return now(); }

  protected:
    steady::time_point now() const override {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void wait(std::chrono::microseconds count, std::chrono::milliseconds unit) override {
        std::lock_guard lock(m_mutex);
        m_counts.push_back(count);
        m_units.push_back(unit);
        if (count > std::chrono::microseconds(0))
            m_now += count;
    }

  private:
    mutable std::mutex m_mutex;  // guards everything below
    steady::time_point m_now{};
    std::vector<std::chrono::microseconds> m_counts;
    std::vector<std::chrono::milliseconds> m_units;
};

// Every paced mode, speed code and frame rate asks for exactly its interval after each picture:
// forward play the frame interval (halved at code 2, quartered at 4, stretched in slow motion),
// backward play five intervals per key frame; modes that are not paced ask for nothing.
TEST_F(MediaTransform, requestedWaitsAreTheIntervalOfSpeedCodeAndFrameRateInEveryMode) {
    struct pacing_case {
        int32_t mode;
        int code;
        int fps;
        int64_t wait_us;  // asked for after each picture; 0: nothing
        int unit_ms;
    };
    const pacing_case cases[] = {
        {kModeForward, 1, 30, 33333, 7},     {kModeForward, 1, 15, 66666, 7},
        {kModeForward, 1, 10, 100000, 8},    {kModeForward, 1, 5, 200000, 9},
        {kModeForward, 2, 30, 16666, 3},     {kModeForward, 2, 15, 33333, 6},
        {kModeForward, 2, 10, 50000, 7},     {kModeForward, 2, 5, 100000, 8},
        {kModeForward, 4, 30, 8333, 2},      {kModeForward, 4, 15, 16666, 2},
        {kModeForward, 4, 10, 25000, 4},     {kModeForward, 4, 5, 50000, 8},
        {kModeForward, -2, 30, 66666, 10},   {kModeForward, -2, 5, 400000, 9},
        {kModeForward, -4, 10, 400000, 9},   {kModeForward, -4, 30, 133332, 10},
        {kModeBackward, 1, 30, 166665, 10},  {kModeBackward, 1, 5, 1000000, 10},
        {kModeBackward, 2, 10, 250000, 9},   {kModeBackward, 4, 15, 83332, 9},
        {kModeBackward, -2, 30, 333330, 10}, {kModeStepForward, 1, 30, 0, 7},
        {kModeStepForward, -2, 10, 0, 9},    {kModeStepBackward, 1, 15, 0, 7},
    };
    for (const pacing_case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " code " + std::to_string(c.code) + " at " +
                     std::to_string(c.fps) + " fps");
        m_log.clear();
        m_clock = 0;
        m_clock_started = 0;
        injected_clock_transform t(&picture_log::callback, &m_log);
        t.set_speed(c.code);
        ASSERT_TRUE(start(t, c.mode));
        const int pictures = c.mode == kModeBackward ? kGroups : 4;
        for (int k = 0; k < pictures; ++k) {
            std::unique_ptr<media_frame> f =
                c.mode == kModeBackward ? fx().frame(kGroups - 1 - k, 0) : fx().frame(0, k);
            f->frame_rate = c.fps;
            t.push(std::move(f));
        }
        // Backward play shows a group once the next one begins: all but the last are shown.
        const size_t shown = c.mode == kModeBackward ? size_t(pictures - 1) : size_t(pictures);
        ASSERT_TRUE(m_log.wait_for(shown));
        EXPECT_TRUE(eventually([&] { return t.counts().size() >= shown; }));
        t.stop(true);
        const auto counts = t.counts();
        const auto units = t.units();
        ASSERT_GE(counts.size(), shown);
        for (size_t i = 0; i < shown; ++i) {
            SCOPED_TRACE(i);
            if (c.wait_us == 0) {
                EXPECT_LE(counts[i].count(), 0);
            } else {
                EXPECT_NEAR(double(counts[i].count()), double(c.wait_us), 2.0);
                EXPECT_EQ(units[i].count(), c.unit_ms);
            }
        }
    }
}

// A payload the decoder does not consume (five bytes that hold no picture) ends that frame: the
// decode loop neither spins on it nor loses the frames after it.
TEST_F(MediaTransform, aPayloadTheDecoderDoesNotConsumeEndsItsFrame) {
    c_hdvr_media_transform t(&picture_log::callback, &m_log);
    t.set_speed(4);
    ASSERT_TRUE(start(t, kModeForward));
    t.push(fx().frame(0, 0));
    std::unique_ptr<media_frame> tiny = fx().frame(0, 1);
    tiny->payload_size = 5;
    t.push(std::move(tiny));
    t.push(fx().frame(0, 1));
    t.push(fx().frame(0, 2));
    ASSERT_TRUE(m_log.wait_for(3));
    EXPECT_TRUE(eventually([&] { return t.get_queue_length() == 0; }));
    t.stop(true);
    EXPECT_EQ(m_log.numbers(), (std::vector<int>{fx().info(0, 0).number, fx().info(0, 1).number,
                                                 fx().info(0, 2).number}));
}

// Fast play keeps to its speed in the recording's time: where each picture takes longer than
// its interval, the pictures up to the next key frame are dropped (never a key picture), and
// where it does not, every picture is shown.
TEST_F(MediaTransform, fastPlayDropsPicturesUpToTheNextKeyFrameOnlyWhereItFallsBehind) {
    struct slow_display {
        picture_log* log = nullptr;
        injected_clock_transform* transform = nullptr;
        std::chrono::microseconds cost{0};
        std::mutex mutex;  // guards at
        std::vector<std::chrono::steady_clock::time_point> at;
        static void callback(const decoded_picture* p, void* context) {
            auto* self = static_cast<slow_display*>(context);
            {
                std::lock_guard lock(self->mutex);
                self->at.push_back(self->transform->time());
            }
            self->transform->advance(self->cost);
            picture_log::callback(p, self->log);
        }
    };
    const int code = 4;
    const auto period = std::chrono::microseconds(1000000 / 30) / code;
    for (const auto cost : {std::chrono::microseconds(0), period / 2, period * 12}) {
        SCOPED_TRACE("each picture costs " + std::to_string(cost.count()) + " us");
        m_log.clear();
        m_clock = 0;
        m_clock_started = 0;
        slow_display display;
        display.log = &m_log;
        display.cost = cost;
        injected_clock_transform t(&slow_display::callback, &display);
        display.transform = &t;
        t.set_speed(code);
        ASSERT_TRUE(start(t, kModeForward));
        for (int g = 0; g < kGroups; ++g)
            push_group(t, g);
        std::vector<int> keys, all;
        for (int g = 0; g < kGroups; ++g) {
            keys.push_back(fx().info(g, 0).number);
            const auto n = numbers_of_group(g);
            all.insert(all.end(), n.begin(), n.end());
        }
        if (cost <= period) {
            ASSERT_TRUE(m_log.wait_for(all.size()));
        } else {
            // The last group's key picture is always shown; what follows it may be dropped.
            ASSERT_TRUE(eventually([&] {
                const auto n = m_log.numbers();
                return std::find(n.begin(), n.end(), keys.back()) != n.end();
            }));
            ASSERT_TRUE(eventually([&] { return t.get_queue_length() == 0; }));
        }
        t.stop(true);
        const std::vector<shown_picture> shown = m_log.shown();
        const std::vector<int> numbers = m_log.numbers();
        for (const int key : keys)
            EXPECT_NE(std::find(numbers.begin(), numbers.end(), key), numbers.end()) << key;
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
        if (cost <= period) {
            EXPECT_EQ(numbers, all);
        } else {
            EXPECT_LT(numbers.size(), all.size());
        }
        // The recording's time passes at four times the wall time, give or take the lag limit
        // and one picture.
        ASSERT_EQ(display.at.size(), shown.size());
        const auto played = std::chrono::milliseconds(shown.back().timestamp - shown[0].timestamp);
        const auto took = display.at.back() - display.at.front();
        EXPECT_LE(took, played / code + std::chrono::milliseconds(250) + cost);
        EXPECT_GE(took, played / code - period);
    }
}

}  // namespace
}  // namespace zeb
