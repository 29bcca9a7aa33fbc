// The media source's reader against a recording transform: which frames it pushes in every mode,
// where restarts begin, back-pressure, and the whole-file scans against the generator's manifest.

#include "source/media_source.h"
#include "engine/playback_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>

#include "common/player_fixtures.h"
#include "recfile/cpd_fixture.h"
#include "recfile/record_walker.h"

namespace zeb {
namespace {

using testing::expected_frames;
using testing::expected_index_offsets;
using testing::fixture_file;
using testing::make_fixture;
using testing::wait_until;

struct pushed_frame {
    int64_t frame_offset = 0;
    int64_t index_offset = 0;
    int64_t timestamp = 0;
    bool key = false;
    int32_t payload_size = 0;
    int g_x = 0, g_y = 0, g_z = 0;
    int frame_rate = 0;
    int extra = 0;
    double latitude = 0, longitude = 0;
    calendar_time date_time;
};

// Records what the source pushes; "shows" nothing. With drain, frames leave the queue at once.
// The run's first picture counts as up at once, unless hold_first_picture keeps the reader's
// wait for it until show_first_picture.
class recording_transform : public I_media_transform {
  public:
    bool start(std::atomic<int64_t>*, std::atomic<uint8_t>*, std::atomic<int32_t>* mode,
               std::atomic<uint8_t>*) override {
        std::lock_guard lock(m_mutex);
        ++starts;
        mode_at_start = mode ? mode->load() : -1;
        return true;
    }
    void stop(bool flush) override {
        {
            std::lock_guard lock(m_mutex);
            if (flush)
                queued = 0;
        }
        m_room.notify_all();
    }
    void push(std::unique_ptr<media_frame> f) override {
        std::lock_guard lock(m_mutex);
        pushed_frame p;
        p.frame_offset = f->frame_offset;
        p.index_offset = f->index_offset;
        p.timestamp = f->timestamp;
        p.key = f->key_frame != 0;
        p.payload_size = f->payload_size;
        p.g_x = f->g_x, p.g_y = f->g_y, p.g_z = f->g_z;
        p.frame_rate = f->frame_rate;
        p.extra = f->extra;
        p.latitude = f->latitude, p.longitude = f->longitude;
        p.date_time = f->date_time;
        EXPECT_EQ(f->payload.size(), size_t(f->payload_size));
        pushed.push_back(p);
        if (!drain)
            max_queued = std::max(max_queued, ++queued);
    }
    // The transform's overflow policy: the frame is queued, then the caller waits for room.
    void push_bounded(std::unique_ptr<media_frame> f, std::stop_token stop) override {
        push(std::move(f));
        std::unique_lock lock(m_mutex);
        ++waiting;
        m_room.wait(lock, stop, [&] { return queued <= kMaxQueuedFrames; });
        --waiting;
    }
    void wait_first_picture(std::stop_token stop) override {
        std::unique_lock lock(m_mutex);
        ++holding;
        m_room.wait(lock, stop, [&] { return !hold_first_picture || picture_up; });
        --holding;
    }
    void flush() override {
        {
            std::lock_guard lock(m_mutex);
            queued = 0;
        }
        m_room.notify_all();
    }
    int64_t get_shown_index_offset() override { return shown_index.load(); }
    int64_t get_shown_frame_offset() override { return -1; }
    int64_t get_shown_index_offset_copy() override { return shown_index.load(); }
    int64_t get_base_offset() override { return 0; }
    int64_t get_shown_timestamp() override { return shown_ts.load(); }
    void get_reserved_pair(int32_t& a, int32_t& b) override { a = b = -1; }
    int get_queue_length() override {
        std::lock_guard lock(m_mutex);
        return queued;
    }
    void set_running(bool) override {}
    void set_step(bool on, int64_t target) override {
        std::lock_guard lock(m_mutex);
        step = on;
        step_target = target;
    }
    void set_speed(int code) override {
        std::lock_guard lock(m_mutex);
        speed = code;
    }
    bool get_spare_flag() override { return false; }
    void set_spare_flag(bool) override {}
    int64_t get_next_timestamp() override { return 0; }
    bool is_waiting() override { return false; }
    int64_t get_wait_target() override { return -1; }
    void set_skip_until(int64_t ts) override { skip_until = ts; }

    size_t count() {
        std::lock_guard lock(m_mutex);
        return pushed.size();
    }
    std::vector<pushed_frame> frames() {
        std::lock_guard lock(m_mutex);
        return pushed;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        pushed.clear();
    }
    void take(int n) {
        {
            std::lock_guard lock(m_mutex);
            queued = std::max(0, queued - n);
        }
        m_room.notify_all();
    }
    int waiting_readers() {
        std::lock_guard lock(m_mutex);
        return waiting;
    }
    int readers_holding() {
        std::lock_guard lock(m_mutex);
        return holding;
    }
    void show_first_picture() {
        {
            std::lock_guard lock(m_mutex);
            picture_up = true;
        }
        m_room.notify_all();
    }

    std::mutex m_mutex;                  // guards everything below except the atomics
    std::condition_variable_any m_room;  // signalled when frames are taken
    std::vector<pushed_frame> pushed;
    bool drain = true;
    int queued = 0;
    int max_queued = 0;
    int waiting = 0;  // callers inside push_bounded's wait
    bool hold_first_picture = false;
    bool picture_up = false;
    int holding = 0;  // callers inside wait_first_picture
    int starts = 0;
    int mode_at_start = -1;
    bool step = false;
    int64_t step_target = -2;
    int speed = 1;
    std::atomic<int64_t> shown_index{-1};
    std::atomic<int64_t> shown_ts{0};
    std::atomic<int64_t> skip_until{-2};
};

class MediaSourceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Four groups of 10 frames, the third at 15 fps so timestamps step by 66 ms there.
        auto plan = gen::simple_plan(4, 10, 30);
        plan.groups[2].frame_rate = 15;
        plan.groups[1].extra = 7;
        s_plain = new fixture_file(make_fixture("plain.cpd", plan));
    }
    static void TearDownTestSuite() {
        delete s_plain;
        s_plain = nullptr;
    }

    void open(const fixture_file& f) {
        source_open_params p;
        p.file_name = f.path;
        ASSERT_TRUE(source.open_source(&p, &transform));
    }
    const gen::recording_manifest& m() const { return s_plain->manifest; }
    // Starts in mode, waits for n pushed frames, stops the reader and returns what it pushed.
    std::vector<pushed_frame> run(const std::function<void()>& begin, size_t n) {
        transform.clear();
        begin();
        EXPECT_TRUE(wait_until([&] { return transform.count() >= n; }));
        source.stop();
        return transform.frames();
    }

    static fixture_file* s_plain;
    recording_transform transform;
    c_vela_eye_media_source source;
};

fixture_file* MediaSourceTest::s_plain = nullptr;

TEST_F(MediaSourceTest, openFindsFirstAndLastIndexAndStamps) {
    open(*s_plain);
    EXPECT_EQ(source.get_first_index_offset(false), m().first_index_offset);
    EXPECT_EQ(source.get_last_index_offset(false), m().last_index_offset);
    EXPECT_EQ(source.get_file_size(), m().file_size);
    EXPECT_EQ(unpack_stamp(source.get_start_stamp()).minute, m().groups.front().date_time.minute);
    EXPECT_EQ(source.get_mode(), kModeStopped);
    source.close(false);
    EXPECT_EQ(source.get_start_stamp(), 0u);
    EXPECT_EQ(source.get_first_index_offset(false), 0);
}

TEST_F(MediaSourceTest, forwardPlayPushesEveryFrameOnceInOrderWithItsGroupsTelemetry) {
    open(*s_plain);
    const auto want = expected_frames(m());
    const auto got = run([&] { source.start(kModeForward); }, want.size());
    ASSERT_EQ(got.size(), want.size());
    size_t i = 0;
    for (const auto& g : m().groups) {
        for (size_t k = 0; k < g.frames.size(); ++k, ++i) {
            SCOPED_TRACE(i);
            const auto& f = g.frames[k];
            EXPECT_EQ(got[i].frame_offset, f.frame_offset);
            EXPECT_EQ(got[i].index_offset, g.index_offset);
            EXPECT_EQ(got[i].key, f.key);
            EXPECT_EQ(got[i].timestamp, int64_t(g.timestamp) + int64_t(k) * (1000 / g.frame_rate));
            EXPECT_EQ(got[i].timestamp, f.timestamp);
            EXPECT_EQ(got[i].payload_size, int32_t(f.payload_size));
            EXPECT_EQ(got[i].g_x, f.g_x);
            EXPECT_EQ(got[i].g_y, f.g_y);
            EXPECT_EQ(got[i].g_z, f.g_z);
            EXPECT_EQ(got[i].frame_rate, g.frame_rate);
            EXPECT_EQ(got[i].extra, g.extra);
            EXPECT_EQ(got[i].date_time, g.date_time);
            EXPECT_NEAR(got[i].latitude, g.latitude, 1e-4);
            EXPECT_NEAR(got[i].longitude, g.longitude, 1e-4);
        }
    }
}

TEST_F(MediaSourceTest, firstAndLastStartAtTheirGroupInStepMode) {
    open(*s_plain);
    auto got = run([&] { source.start(kModeFirstGroup); }, 1);
    EXPECT_EQ(got.front().frame_offset, m().groups.front().frames.front().frame_offset);
    EXPECT_TRUE(transform.step);
    EXPECT_EQ(transform.step_target, -1);
    got = run([&] { source.start(kModeLastGroup); }, 1);
    EXPECT_EQ(got.front().frame_offset, m().groups.back().frames.front().frame_offset);
    EXPECT_EQ(got.front().index_offset, m().last_index_offset);
    EXPECT_TRUE(transform.step);
}

TEST_F(MediaSourceTest, forwardPlayResumesAtTheGroupOnShow) {
    open(*s_plain);
    transform.shown_index = m().groups[2].index_offset;
    const auto got = run([&] { source.start(kModeForward); }, 1);
    EXPECT_EQ(got.front().frame_offset, m().groups[2].frames.front().frame_offset);
    EXPECT_FALSE(transform.step);
}

TEST_F(MediaSourceTest, backwardPlayPushesOneKeyFramePerGroupNewestFirstThenTheFirstAgain) {
    open(*s_plain);
    const auto& g = m().groups;
    transform.shown_index = g.back().index_offset;  // the last group is on show
    const size_t n = g.size() + 2;
    const auto got = run([&] { source.start(kModeBackward); }, n);
    ASSERT_GE(got.size(), n);
    // The group on show is not repeated: the first picture is the group before it.
    std::vector<int64_t> want;
    for (int i = int(g.size()) - 2; i >= 0; --i)
        want.push_back(g[size_t(i)].index_offset);
    while (want.size() < n)
        want.push_back(g.front().index_offset);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(got[i].key);
        EXPECT_EQ(got[i].index_offset, want[i]);
        const auto it = std::find_if(g.begin(), g.end(),
                                     [&](const auto& gi) { return gi.index_offset == want[i]; });
        ASSERT_NE(it, g.end());
        EXPECT_EQ(got[i].frame_offset, it->frames.front().frame_offset);
    }
}

TEST_F(MediaSourceTest, stepForwardFromPausedRereadsTheGroupAndTargetsThePictureAfterTheOneOnShow) {
    open(*s_plain);
    const auto& g = m().groups[1];
    transform.shown_index = g.index_offset;
    transform.shown_ts = g.frames[4].timestamp;
    const auto got = run([&] { source.step_forward(); }, 1);
    EXPECT_EQ(source.get_mode(), kModeStopped);  // stop() after run()
    EXPECT_EQ(got.front().frame_offset, g.frames.front().frame_offset);
    EXPECT_TRUE(transform.step);
    // The picture on show has been seen: the step shows the first one after it.
    EXPECT_EQ(transform.step_target, g.frames[4].timestamp + 1);
    EXPECT_EQ(transform.speed, 0);
    EXPECT_EQ(transform.mode_at_start, kModeStepForward);
}

TEST_F(MediaSourceTest, stepForwardWhilePlayingKeepsTheReaderAndStepsOnePicture) {
    open(*s_plain);
    transform.drain = false;  // the reader stops at the queue limit, so it is still running
    source.start(kModeForward);
    ASSERT_TRUE(wait_until([&] { return transform.count() >= 5; }));
    const int starts = transform.starts;
    source.step_forward();
    EXPECT_EQ(source.get_mode(), kModeStepForward);
    EXPECT_EQ(transform.starts, starts);
    EXPECT_TRUE(transform.step);
    EXPECT_EQ(transform.step_target, -1);
    source.stop();
}

TEST_F(MediaSourceTest, stepBackwardStartsAtThePreviousGroup) {
    open(*s_plain);
    const auto& g = m().groups;
    struct row {
        int shown_group;
        int want_group;
    };
    for (const row r : {row{3, 2}, row{1, 0}, row{0, 0}}) {
        SCOPED_TRACE(r.shown_group);
        transform.shown_index = g[size_t(r.shown_group)].index_offset;
        const auto got = run([&] { source.step_backward(); }, 1);
        EXPECT_EQ(got.front().frame_offset, g[size_t(r.want_group)].frames.front().frame_offset);
        EXPECT_TRUE(transform.step);
        EXPECT_EQ(transform.step_target, -1);
        EXPECT_EQ(transform.mode_at_start, kModeStepBackward);
    }
}

TEST_F(MediaSourceTest, seekStartsAtTheGroupHoldingTheOffset) {
    open(*s_plain);
    const auto& g = m().groups;
    struct row {
        int64_t offset;
        int64_t want_frame;
    };
    const row rows[] = {
        {g[2].frames[5].frame_offset, g[2].frames[0].frame_offset},
        {g[1].index_offset, g[1].frames[0].frame_offset},
        {100, g[0].frames[0].frame_offset},  // inside the first sector: from offset 0
        {-1, g.back().frames[0].frame_offset},
        {m().file_size, g.back().frames[0].frame_offset},
        {m().file_size + 123456789, g.back().frames[0].frame_offset},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.offset);
        // Forward play as the seek sees it, with no reader of its own: a running one could
        // push a frame after run() empties the record and before the seek stops it.
        source.set_mode(kModeForward);
        const auto got = run([&] { source.seek(r.offset); }, 1);
        EXPECT_EQ(got.front().frame_offset, r.want_frame);
    }
}

TEST_F(MediaSourceTest, queueNeverHoldsMoreThan281FramesAndStopEndsTheWait) {
    auto plan = gen::simple_plan(10, 30, 30);
    const fixture_file f = make_fixture("long.cpd", plan);
    open(f);
    transform.drain = false;
    source.start(kModeForward);
    // The reader is held back: it waits for room with the queue full, and has pushed no more.
    ASSERT_TRUE(wait_until([&] { return transform.waiting_readers() == 1; }));
    EXPECT_EQ(transform.get_queue_length(), 281);
    EXPECT_EQ(transform.count(), 281u);
    transform.take(100);  // the decoder catches up: the reader goes on
    ASSERT_TRUE(wait_until([&] { return transform.count() >= 300; }));
    source.stop();
    EXPECT_EQ(transform.max_queued, 281);
    EXPECT_EQ(transform.count(), 300u);
}

// A stop while the reader waits for room in a full queue ends the wait at once: the decoder
// need not take a frame first, and the reader ends.
TEST_F(MediaSourceTest, stopEndsTheReadersWaitForRoom) {
    const fixture_file f = make_fixture("long.cpd", gen::simple_plan(10, 30, 30));
    open(f);
    transform.drain = false;
    source.start(kModeForward);
    ASSERT_TRUE(wait_until([&] { return transform.waiting_readers() == 1; }));
    auto stopped = std::async(std::launch::async, [&] { source.stop(); });
    // Should the stop not end the wait, the decoder's catching up does, before the test ends.
    const std::unique_ptr<recording_transform, void (*)(recording_transform*)> release(
        &transform, [](recording_transform* p) { p->take(kMaxQueuedFrames * 2); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(source.is_reading());
    EXPECT_EQ(transform.waiting_readers(), 0);
    EXPECT_EQ(transform.count(), size_t(kMaxQueuedFrames + 1));
}

TEST_F(MediaSourceTest, indexListsAndGSensorMatchTheManifest) {
    open(*s_plain);
    EXPECT_EQ(source.get_index_list(kIndexListGroups), expected_index_offsets(m()));
    std::vector<int64_t> frames;
    std::vector<uint8_t> x, y, z;
    for (const auto& f : expected_frames(m())) {
        frames.push_back(f.frame_offset);
        x.push_back(f.g_x), y.push_back(f.g_y), z.push_back(f.g_z);
    }
    EXPECT_EQ(source.get_index_list(kIndexListFrames), frames);
    std::vector<uint8_t> gx, gy, gz;
    int has_gps = 0;
    source.get_g_sensor(gx, gy, gz, &has_gps);
    EXPECT_EQ(gx, x);
    EXPECT_EQ(gy, y);
    EXPECT_EQ(gz, z);
    EXPECT_EQ(has_gps, 1);
    EXPECT_TRUE(source.get_index_list(index_list_type(5)).empty());
}

struct damage_case {
    const char* name;
    std::function<void(gen::recording_plan&)> apply;
};
void PrintTo(const damage_case& c, std::ostream* os) {
    *os << c.name;
}

class MediaSourceDamageTest : public ::testing::TestWithParam<damage_case> {};

TEST_P(MediaSourceDamageTest, scansAndForwardPlaySkipWhatCannotBeRead) {
    auto plan = gen::simple_plan(4, 8, 30);
    GetParam().apply(plan);
    const fixture_file f = make_fixture(std::string(GetParam().name) + ".cpd", plan);
    const auto want = expected_frames(f.manifest);
    std::vector<int64_t> want_offsets;
    std::vector<uint8_t> want_x;
    for (const auto& fr : want)
        want_offsets.push_back(fr.frame_offset), want_x.push_back(fr.g_x);

    recording_transform transform;
    c_vela_eye_media_source source;
    source_open_params p;
    p.file_name = f.path;
    ASSERT_TRUE(source.open_source(&p, &transform));
    auto index_list = source.get_index_list(kIndexListGroups);
    const auto want_index = expected_index_offsets(f.manifest);
    if (plan.damage.dangling_index_at_end && index_list.size() == want_index.size() + 1) {
        // The index record at the very end is listed, but it is not the last group.
        EXPECT_GT(index_list.back(), f.manifest.last_index_offset);
        index_list.pop_back();
    }
    EXPECT_EQ(index_list, want_index);
    EXPECT_EQ(source.get_index_list(kIndexListFrames), want_offsets);
    std::vector<uint8_t> x, y, z;
    int has_gps = 0;
    source.get_g_sensor(x, y, z, &has_gps);
    EXPECT_EQ(x, want_x);
    EXPECT_EQ(source.get_last_index_offset(false), f.manifest.last_index_offset);
    {
        // The source's one-pass scan agrees with the record walker, taking what the reader
        // shows: frames of a usable group, and the groups that have one.
        FileIO file;
        ASSERT_TRUE(file.open(f.path));
        record_walker walker(file, file.size(), false);
        walked_record rec;
        std::vector<int64_t> walked_index, walked_frames;
        // The route: the position of each listed group that has GPS text.
        std::vector<std::pair<double, double>> walked_track;
        int64_t group = -1;
        index_header group_header;
        while (walker.next(rec)) {
            if (rec.kind == record_kind::index) {
                group = rec.offset;
                group_header = rec.index;
            }
            if (rec.kind == record_kind::frame && rec.frame_in_group >= 0) {
                if (walked_index.empty() || walked_index.back() != group) {
                    walked_index.push_back(group);
                    if (group_header.gps_text[0] != 0) {
                        gps_values values;
                        parse_gps_text(group_header.gps_text, values);
                        walked_track.emplace_back(values.latitude, values.longitude);
                    }
                }
                walked_frames.push_back(rec.offset + 4);
            }
        }
        EXPECT_EQ(source.get_index_list(kIndexListGroups), walked_index);
        EXPECT_EQ(source.get_index_list(kIndexListFrames), walked_frames);
        EXPECT_EQ(source.get_gps_track(), walked_track);
        EXPECT_FALSE(walked_track.empty());  // the plans carry GPS
    }

    source.start(kModeForward);
    EXPECT_TRUE(wait_until([&] { return transform.count() >= want.size(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nothing more may come
    source.stop();
    const auto got = transform.frames();
    std::vector<int64_t> got_offsets;
    for (const auto& fr : got)
        got_offsets.push_back(fr.frame_offset);
    // Forward play starts at the first index record; frames before it are not pushed.
    EXPECT_EQ(got_offsets, want_offsets);

    // The slider's right end (-1) goes to the last group, past trailing garbage or a dangling
    // index record.
    transform.clear();
    source.seek(-1);
    EXPECT_TRUE(wait_until([&] { return transform.count() >= 1; }));
    source.stop();
    const auto last_group =
        std::find_if(f.manifest.groups.begin(), f.manifest.groups.end(),
                     [&](const auto& g) { return g.index_offset == f.manifest.last_index_offset; });
    ASSERT_NE(last_group, f.manifest.groups.end());
    ASSERT_GE(transform.count(), 1u);
    EXPECT_EQ(transform.frames().front().frame_offset, last_group->frames.front().frame_offset);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, MediaSourceDamageTest,
    ::testing::Values(
        damage_case{"garbage_first_sector",
                    [](gen::recording_plan& s) { s.damage.garbage_first_sector = true; }},
        damage_case{"garbage_after_group",
                    [](gen::recording_plan& s) { s.damage.garbage_after_group = 1; }},
        damage_case{"trailing_garbage",
                    [](gen::recording_plan& s) { s.damage.trailing_garbage_sectors = 3; }},
        damage_case{"frame_rate_zero", [](gen::recording_plan& s) { s.groups[1].frame_rate = 0; }},
        damage_case{"oversized_payload",
                    [](gen::recording_plan& s) {
                        s.damage.oversized_group = 2;
                        s.damage.oversized_frame = 3;
                    }},
        damage_case{"cut_in_payload",
                    [](gen::recording_plan& s) {
                        s.damage.cut_group = 3;
                        s.damage.cut_frame = 4;
                    }},
        damage_case{"dangling_index",
                    [](gen::recording_plan& s) { s.damage.dangling_index_at_end = true; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MediaSourceNoFile, unreadableFileStillOpensAndPlaysNothing) {
    recording_transform transform;
    c_vela_eye_media_source source;
    source_open_params p;
    p.file_name = "/nonexistent/zeb/none.cpd";
    ASSERT_TRUE(source.open_source(&p, &transform));
    EXPECT_EQ(source.get_first_index_offset(false), -1);
    EXPECT_EQ(source.get_last_index_offset(false), -1);
    EXPECT_EQ(source.get_start_stamp(), 0u);
    source.start(kModeLastGroup);
    source.seek(-1);
    source.step_backward();
    source.stop();
    EXPECT_EQ(transform.count(), 0u);
    EXPECT_TRUE(source.get_index_list(kIndexListGroups).empty());
    EXPECT_EQ(source.get_status(), 3);
    EXPECT_FALSE(source.open_source(nullptr, &transform));
}

// Paths are kept whole: a path longer than 260 bytes opens that file, not the one named by its
// first 260 bytes, and a path of multi-byte folder names opens as well.
TEST(MediaSourceLongPath, aLongPathOpensItsOwnFile) {
    namespace fs = std::filesystem;
    const fs::path base = zeb::testing::temp_folder() / "long";
    // A folder of 200 bytes and a file name that makes the whole path exactly 260 bytes.
    const fs::path dir = base / std::string(200, 'd');
    fs::create_directories(dir);
    const size_t dir_bytes = dir.string().size() + 1;
    ASSERT_LT(dir_bytes + 8, 260u);
    const std::string short_path = (dir / std::string(260 - dir_bytes, 'f')).string();
    ASSERT_EQ(short_path.size(), 260u);
    const std::string long_path = short_path + "-and-more.cpd";

    // Three Hangul folder names of 30 syllables, three bytes each: over 270 bytes of path.
    std::string hangul;
    for (int i = 0; i < 30; ++i)
        hangul += "\xEB\xB8\x94";  // one syllable
    fs::path wide_dir = base / hangul / hangul / hangul;
    fs::create_directories(wide_dir);
    const std::string wide_path = (wide_dir / "\xEB\xB8\x94\xEB\xB8\x94.cpd").string();
    ASSERT_GT(wide_path.size(), 260u);

    struct file_case {
        std::string path;
        int groups;
    };
    const file_case cases[] = {{short_path, 2}, {long_path, 3}, {wide_path, 4}};
    std::vector<gen::recording_manifest> manifests;
    for (const file_case& c : cases) {
        std::string error;
        gen::recording_manifest manifest;
        ASSERT_TRUE(
            gen::write_recording(c.path, gen::simple_plan(c.groups, 4, 30), &manifest, &error))
            << error;
        manifests.push_back(manifest);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path.size());
        recording_transform transform;
        c_vela_eye_media_source source;
        source_open_params p;
        p.file_name = cases[i].path;
        ASSERT_TRUE(source.open_source(&p, &transform));
        EXPECT_EQ(source.get_file_size(), manifests[i].file_size);
        EXPECT_EQ(source.get_last_index_offset(false), manifests[i].last_index_offset);
        EXPECT_EQ(source.get_index_list(kIndexListGroups), expected_index_offsets(manifests[i]));
    }
}

// A file cut inside the last group's key frame, as a power cut leaves it: the last complete group
// is the last one for LAST, the slider's end, the searches and backward play.
TEST(MediaSourceCutFile, aCutKeyFrameLeavesTheLastCompleteGroupLast) {
    auto plan = gen::simple_plan(4, 10, 30);
    plan.damage.cut_group = 3;
    plan.damage.cut_frame = 0;
    const fixture_file f = make_fixture("cut_key.cpd", plan);
    const auto& g = f.manifest.groups;
    ASSERT_EQ(g.size(), 4u);
    ASSERT_TRUE(g[3].frames.front().cut);
    recording_transform transform;
    c_vela_eye_media_source source;
    source_open_params p;
    p.file_name = f.path;
    ASSERT_TRUE(source.open_source(&p, &transform));
    EXPECT_EQ(source.get_last_index_offset(false), g[2].index_offset);
    // The index list names only groups that show a picture.
    EXPECT_EQ(source.get_index_list(kIndexListGroups),
              (std::vector<int64_t>{g[0].index_offset, g[1].index_offset, g[2].index_offset}));

    struct row {
        const char* what;
        std::function<void()> begin;
    };
    const row rows[] = {
        {"last", [&] { source.start(kModeLastGroup); }},
        {"slider end", [&] { source.seek(-1); }},
        {"seek into the cut group", [&] { source.seek(g[3].frames.front().frame_offset); }},
        {"seek past the end", [&] { source.seek(f.manifest.file_size + 4096); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        transform.clear();
        r.begin();
        EXPECT_TRUE(wait_until([&] { return transform.count() >= 1; }, std::chrono::seconds(5)));
        source.stop();
        ASSERT_GE(transform.count(), 1u);
        EXPECT_EQ(transform.frames().front().frame_offset, g[2].frames.front().frame_offset);
    }

    // Backward play from the last complete group goes group by group towards the start.
    transform.clear();
    transform.shown_index = g[2].index_offset;
    source.start(kModeBackward);
    ASSERT_TRUE(wait_until([&] { return transform.count() >= 2; }));
    source.stop();
    const auto got = transform.frames();
    EXPECT_EQ(got[0].index_offset, g[1].index_offset);
    EXPECT_EQ(got[1].index_offset, g[0].index_offset);
}

// The scans read through the source's own open file: a recording renamed or deleted while open
// keeps its lists, and backward play (which reads the index list) still runs.
TEST(MediaSourceOpenFile, scansOfARenamedOrDeletedRecordingStillWork) {
    const fixture_file f = make_fixture("to_rename.cpd", gen::simple_plan(4, 6, 30));
    const auto& g = f.manifest.groups;
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "deleted" : "renamed");
        const std::string path = f.path + (remove ? ".del" : ".ren");
        std::filesystem::copy_file(f.path, path, std::filesystem::copy_options::overwrite_existing);
        recording_transform transform;
        c_vela_eye_media_source source;
        source_open_params p;
        p.file_name = path;
        ASSERT_TRUE(source.open_source(&p, &transform));
        if (remove)
            std::filesystem::remove(path);
        else
            std::filesystem::rename(path, path + ".moved");
        EXPECT_EQ(source.get_index_list(kIndexListGroups), expected_index_offsets(f.manifest));
        EXPECT_EQ(source.get_index_list(kIndexListFrames).size(),
                  size_t(f.manifest.total_frames()));
        std::vector<uint8_t> x, y, z;
        int has_gps = 0;
        source.get_g_sensor(x, y, z, &has_gps);
        EXPECT_EQ(x.size(), size_t(f.manifest.total_frames()));
        transform.shown_index = g.back().index_offset;
        source.start(kModeBackward);
        EXPECT_TRUE(wait_until([&] { return transform.count() >= 3; }, std::chrono::seconds(5)));
        source.stop();
        const auto got = transform.frames();
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(got[0].index_offset, g[2].index_offset);
        EXPECT_EQ(got[1].index_offset, g[1].index_offset);
        EXPECT_EQ(got[2].index_offset, g[0].index_offset);
        if (!remove)
            std::filesystem::remove(path + ".moved");
    }
}

// Forward play passes data that holds no record with one short pause per run of such sectors,
// however long the run: a pause per sector froze the picture for over a minute on 16 MiB of
// zeros. Padding and damaged records are passed without a pause.
TEST(MediaSourceDamagePauses, oneShortPausePerRunOfBadSectors) {
    using test::cpd_bytes;
    struct row {
        const char* what;
        cpd_bytes bytes;
        size_t frames;  // what forward play pushes, the last of them after all the damage
        int64_t pauses;
    };
    const size_t kLongRun = size_t(8) << 20;
    std::vector<row> rows;
    rows.push_back({"sound and group padding",
                    cpd_bytes()
                        .sound(0)
                        .index(30, 1000)
                        .frame(true, 100)
                        .frame(false, 50)
                        .pad()
                        .sound(1000)
                        .index(30, 2000)
                        .frame(true, 100)
                        .pad(),
                    3, 0});
    rows.push_back({"damaged records",
                    cpd_bytes()
                        .index(30, 0)
                        .frame(true, 10)
                        .pad()
                        .index(0, 1000)
                        .frame(true, 10)
                        .pad()
                        .index(30, 2000)
                        .frame_claiming(false, kReadBufferSize + 1, 10)
                        .pad()
                        .index(30, 3000)
                        .frame(true, 10)
                        .pad(),
                    2, 0});
    rows.push_back({"a long run between groups",
                    cpd_bytes()
                        .index(30, 0)
                        .frame(true, 100)
                        .pad()
                        .garbage(kLongRun)
                        .index(30, 1000)
                        .frame(true, 100)
                        .frame(false, 10)
                        .pad(),
                    3, 1});
    rows.push_back({"a run that starts in a group's padding",
                    cpd_bytes()
                        .index(30, 0)
                        .frame(true, 100)
                        .garbage(4 * kSectorSize)
                        .pad()
                        .index(30, 1000)
                        .frame(true, 100)
                        .pad(),
                    2, 1});
    rows.push_back({"two runs",
                    cpd_bytes()
                        .index(30, 0)
                        .frame(true, 10)
                        .pad()
                        .garbage(3 * kSectorSize)
                        .index(30, 1000)
                        .frame(true, 10)
                        .pad()
                        .garbage(kLongRun)
                        .index(30, 2000)
                        .frame(true, 10)
                        .pad(),
                    3, 2});
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        test::temp_file tmp;
        ASSERT_TRUE(tmp.write(r.bytes.bytes));
        recording_transform transform;
        c_vela_eye_media_source source;
        source_open_params p;
        p.file_name = tmp.path();
        ASSERT_TRUE(source.open_source(&p, &transform));
        source.start(kModeForward);
        EXPECT_TRUE(wait_until([&] { return transform.count() >= r.frames; }));
        source.stop();
        EXPECT_EQ(transform.count(), r.frames);
        EXPECT_EQ(source.damage_pauses(), r.pauses);
    }
}

// The scans list only frames the reader shows: not a frame before the first usable index record,
// nor one that follows an index record with frame rate 0 on a sector boundary.
TEST(MediaSourceScanRules, scansListOnlyTheFramesTheReaderPushes) {
    test::cpd_bytes b;
    b.frame(true, 100, 9, 9, 9).pad();                                            // 0: no group yet
    b.index(30, 1000).frame(true, 200, 1, 1, 1).frame(false, 50, 2, 2, 2).pad();  // 2048
    b.index(0, 2000).pad();                             // 4096: frame rate 0
    b.frame(true, 100, 8, 8, 8).pad();                  // 6144: its frame
    b.index(30, 3000).frame(true, 100, 3, 3, 3).pad();  // 8192
    ASSERT_EQ(b.size(), 5 * kSectorSize);
    test::temp_file tmp;
    ASSERT_TRUE(tmp.write(b.bytes));

    recording_transform transform;
    c_vela_eye_media_source source;
    source_open_params p;
    p.file_name = tmp.path();
    ASSERT_TRUE(source.open_source(&p, &transform));
    const std::vector<int64_t> want_frames = {2048 + 132, 2048 + 132 + 216, 8192 + 132};
    EXPECT_EQ(source.get_index_list(kIndexListGroups), (std::vector<int64_t>{2048, 8192}));
    EXPECT_EQ(source.get_index_list(kIndexListFrames), want_frames);
    std::vector<uint8_t> x, y, z;
    int has_gps = 0;
    source.get_g_sensor(x, y, z, &has_gps);
    EXPECT_EQ(x, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(has_gps, 0);

    // What the reader pushes from the start of the file (nothing is on show yet, so forward
    // play reads from offset 0) is what the scans list.
    source.start(kModeForward);
    EXPECT_TRUE(wait_until([&] { return transform.count() >= want_frames.size(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nothing more may come
    source.stop();
    std::vector<int64_t> pushed;
    for (const auto& fr : transform.frames())
        pushed.push_back(fr.frame_offset);
    EXPECT_EQ(pushed, want_frames);
}

// ---- what an open and the whole-file scan read ----------------------------------------------

// A sparse file of size bytes of zeros with the given bytes at each offset.
void write_sparse(const std::string& path, int64_t size,
                  const std::vector<std::pair<int64_t, std::vector<uint8_t>>>& parts) {
    std::filesystem::remove(path);
    { std::ofstream touch(path, std::ios::binary); }
    std::filesystem::resize_file(path, uint64_t(size));
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    for (const auto& [at, bytes] : parts) {
        out.seekp(at);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ASSERT_TRUE(out.good()) << path;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// About 24 MiB of one-second groups of 30 frames, with sound and GPS.
const std::string& big_recording() {
    static const std::string path = [] {
        const std::string p = (testing::temp_folder() / "big.cpd").string();
        std::string error;
        EXPECT_TRUE(gen::write_large_recording(p, int64_t(24) << 20, false, &error)) << error;
        return p;
    }();
    return path;
}

// Everything progress callbacks heard, in order.
struct progress_log {
    std::vector<std::pair<int64_t, int64_t>> calls;
    read_control control() {
        read_control c;
        c.progress = [this](int64_t done, int64_t total) { calls.emplace_back(done, total); };
        return c;
    }
};

constexpr uint64_t kOpenReadBound = uint64_t(4) << 20;

// The window opens a recording and shows its first group: the ends of the file and one group
// are read, not the recording (the reader used to read on up to a full queue, which a
// transform that takes every frame at once never gives).
TEST(MediaSourceReads, openAndTheFirstGroupReadTheEndsAndOneGroupOnly) {
    const std::string& path = big_recording();
    recording_transform transform;  // drains: the queue never holds the reader back
    c_vela_eye_media_source source;
    source_open_params p;
    p.file_name = path;
    p.scan_cache_folder = "";
    ASSERT_TRUE(source.open_source(&p, &transform));
    ASSERT_GT(source.get_file_size(), int64_t(20) << 20);
    source.start(kModeFirstGroup);
    ASSERT_TRUE(wait_until([&] { return transform.count() >= 30; }));
    source.stop();
    for (const pushed_frame& f : transform.frames())
        EXPECT_EQ(f.index_offset, source.get_first_index_offset(false));
    EXPECT_LE(source.bytes_read(), kOpenReadBound);
}

// Play reads what its first picture needs before anything else: the reader goes no further than
// the first group until that picture is up, and then on through the recording as before.
TEST(MediaSourceReads, playReadsOnlyTheFirstGroupUntilItsFirstPictureIsUp) {
    const std::string& path = big_recording();
    recording_transform transform;  // drains: only the wait for the picture holds the reader
    transform.hold_first_picture = true;
    c_vela_eye_media_source source;
    source_open_params p;
    p.file_name = path;
    p.scan_cache_folder = "";
    ASSERT_TRUE(source.open_source(&p, &transform));
    const scan_result scan = source.scan_all({});
    ASSERT_GT(scan.index_offsets.size(), 10u);
    const int64_t second_group = scan.index_offsets[1];
    const auto first_group_frames = static_cast<size_t>(
        std::lower_bound(scan.frame_offsets.begin(), scan.frame_offsets.end(), second_group) -
        scan.frame_offsets.begin());
    const uint64_t before = source.bytes_read();
    source.start(kModeForward);
    const auto past_first_group = [&] {
        for (const pushed_frame& f : transform.frames()) {
            if (f.index_offset != scan.index_offsets[0])
                return true;
        }
        return false;
    };
    ASSERT_TRUE(wait_until([&] { return transform.readers_holding() == 1 || past_first_group(); }));
    EXPECT_FALSE(past_first_group());
    EXPECT_EQ(transform.count(), first_group_frames);
    // One read of the reader's read-ahead, which the first group fits in many times over.
    EXPECT_LE(source.bytes_read() - before, uint64_t(1) << 20);
    transform.show_first_picture();
    ASSERT_TRUE(wait_until([&] { return transform.count() >= scan.frame_offsets.size(); }));
    source.stop();
    const std::vector<pushed_frame> pushed = transform.frames();
    std::vector<int64_t> offsets;
    for (const pushed_frame& f : pushed)
        offsets.push_back(f.frame_offset);
    EXPECT_EQ(offsets, scan.frame_offsets);
}

// A file of zeros has no group: the open passes it once in large reads (no second search from
// the end), and there is nothing left to scan.
TEST(MediaSourceReads, aFileWithoutRecordsIsReadOnceInLargeReadsAndNotScanned) {
    constexpr int64_t kSize = int64_t(64) << 20;
    const std::string path = (testing::temp_folder() / "zeros.cpd").string();
    write_sparse(path, kSize, {});
    recording_transform transform;
    c_vela_eye_media_source source;
    source_open_params p;
    p.file_name = path;
    ASSERT_TRUE(source.open_source(&p, &transform));
    EXPECT_EQ(source.get_first_index_offset(false), -1);
    EXPECT_EQ(source.get_last_index_offset(false), -1);
    EXPECT_LE(source.bytes_read(), uint64_t(kSize));
    EXPECT_LE(source.read_calls(), uint64_t(kSize >> 20) + 8);
    const uint64_t after_open = source.bytes_read();
    const scan_result scan = source.scan_all({});
    EXPECT_EQ(scan.status, scan_status::complete);
    EXPECT_TRUE(scan.frame_offsets.empty());
    EXPECT_EQ(source.bytes_read(), after_open);
}

TEST(MediaSourceReads, cancelFromTheProgressCallbackEndsTheOpenOfFourGibibytesOfZeros) {
    const std::string path = (testing::temp_folder() / "zeros4g.cpd").string();
    write_sparse(path, int64_t(4) << 30, {});
    recording_transform transform;
    c_vela_eye_media_source source;
    std::atomic<bool> cancel{false};
    source_open_params p;
    p.file_name = path;
    p.open_control.cancel = &cancel;
    p.open_control.progress = [&](int64_t, int64_t) { cancel = true; };
    EXPECT_FALSE(source.open_source(&p, &transform));
    EXPECT_FALSE(source.is_opened());
    EXPECT_EQ(source.read_calls(), 1u);
    std::filesystem::remove(path);
}

// The scan reads the file once, front to back in reads of kScanReadSize, reports its
// progress up to the file size, and answers every later list without reading again.
TEST(MediaSourceReads, scanReadsTheFileOnceReportsProgressToTheTotalAndServesEveryList) {
    const std::string& path = big_recording();
    recording_transform transform;
    c_vela_eye_media_source source;
    source_open_params p;
    p.file_name = path;
    p.scan_cache_folder = "";
    ASSERT_TRUE(source.open_source(&p, &transform));
    const int64_t size = source.get_file_size();
    const uint64_t bytes0 = source.bytes_read(), calls0 = source.read_calls();
    progress_log progress;
    const scan_result scan = source.scan_all(progress.control());
    ASSERT_EQ(scan.status, scan_status::complete);
    EXPECT_FALSE(scan.from_cache);
    EXPECT_LE(source.bytes_read() - bytes0, uint64_t(size));
    EXPECT_LE(source.read_calls() - calls0, uint64_t(size) / kScanReadSize + 2);

    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls.back(), std::make_pair(size, size));
    for (size_t i = 0; i < progress.calls.size(); ++i) {
        EXPECT_EQ(progress.calls[i].second, size);
        EXPECT_LE(progress.calls[i].first, size);
        if (i > 0) {
            EXPECT_GE(progress.calls[i].first, progress.calls[i - 1].first);
        }
    }

    const uint64_t after_scan = source.bytes_read();
    EXPECT_EQ(scan.frame_offsets, source.get_index_list(kIndexListFrames));
    EXPECT_EQ(scan.index_offsets, source.get_index_list(kIndexListGroups));
    std::vector<uint8_t> x, y, z;
    int has_gps = 0;
    source.get_g_sensor(x, y, z, &has_gps);
    EXPECT_EQ(scan.g_x, x);
    EXPECT_EQ(scan.g_y, y);
    EXPECT_EQ(scan.g_z, z);
    EXPECT_EQ(scan.has_gps, has_gps == 1);
    EXPECT_TRUE(scan.has_gps);
    EXPECT_EQ(scan.route, source.get_gps_track());
    EXPECT_EQ(scan.frame_offsets.size(), scan.g_x.size());
    EXPECT_GT(scan.frame_offsets.size(), 300u);
    EXPECT_EQ(source.bytes_read(), after_scan);
}

// A group, four gibibytes of zeros, the same group again: the open reads the two ends only, and
// a cancel set by the scan's first progress report ends the scan inside the zeros.
TEST(MediaSourceReads, cancelFromTheProgressCallbackEndsTheScanInsideFourGibibytesOfZeros) {
    const fixture_file group = make_fixture("one_group.cpd", gen::simple_plan(1, 5, 30));
    const std::vector<uint8_t> bytes = file_bytes(group.path);
    const int64_t tail = (int64_t(4) << 30) / kSectorSize * kSectorSize;
    const std::string path = (testing::temp_folder() / "group_zeros_group.cpd").string();
    write_sparse(path, tail + int64_t(bytes.size()), {{0, bytes}, {tail, bytes}});
    recording_transform transform;
    c_vela_eye_media_source source;
    source_open_params p;
    p.file_name = path;
    p.scan_cache_folder = "";
    ASSERT_TRUE(source.open_source(&p, &transform));
    EXPECT_EQ(source.get_last_index_offset(false), tail + group.manifest.first_index_offset);
    EXPECT_LE(source.bytes_read(), kOpenReadBound);
    const uint64_t before = source.bytes_read();
    std::atomic<bool> cancel{false};
    read_control control;
    control.cancel = &cancel;
    control.progress = [&](int64_t, int64_t) { cancel = true; };
    const scan_result scan = source.scan_all(control);
    EXPECT_EQ(scan.status, scan_status::cancelled);
    EXPECT_TRUE(scan.frame_offsets.empty());
    EXPECT_LE(source.bytes_read() - before, uint64_t(kReadBufferSize));
    std::filesystem::remove(path);
}

// ---- the scan cache -------------------------------------------------------------------------

// A second open of an unchanged recording takes its scan from the cache without reading the
// file; a recording changed since is scanned again; an empty folder turns the cache off.
TEST(MediaSourceScanCache, secondOpenIsServedFromTheCacheAndAChangedFileIsScannedAgain) {
    const std::filesystem::path cache_dir = testing::temp_folder() / "scan-cache";
    const std::string path = (testing::temp_folder() / "cached.cpd").string();
    std::filesystem::copy_file(big_recording(), path,
                               std::filesystem::copy_options::overwrite_existing);
    struct opened {
        recording_transform transform;
        c_vela_eye_media_source source;
    };
    auto open_and_scan = [&](const std::string& folder, uint64_t* scan_bytes) {
        auto o = std::make_unique<opened>();
        source_open_params p;
        p.file_name = path;
        p.scan_cache_folder = folder;
        EXPECT_TRUE(o->source.open_source(&p, &o->transform));
        const uint64_t before = o->source.bytes_read();
        scan_result r = o->source.scan_all({});
        *scan_bytes = o->source.bytes_read() - before;
        return r;
    };
    uint64_t read = 0;
    const scan_result first = open_and_scan(cache_dir.string(), &read);
    ASSERT_EQ(first.status, scan_status::complete);
    EXPECT_FALSE(first.from_cache);
    EXPECT_GE(read, uint64_t(20) << 20);

    const scan_result again = open_and_scan(cache_dir.string(), &read);
    ASSERT_EQ(again.status, scan_status::complete);
    EXPECT_TRUE(again.from_cache);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(again.frame_offsets, first.frame_offsets);
    EXPECT_EQ(again.index_offsets, first.index_offsets);
    EXPECT_EQ(again.g_x, first.g_x);
    EXPECT_EQ(again.g_z, first.g_z);
    EXPECT_EQ(again.route, first.route);
    {
        // The lists a served scan handed over still come from every getter after it, from the
        // cache again, and the group list the reader needs stays: the file is not read.
        opened o;
        source_open_params p;
        p.file_name = path;
        p.scan_cache_folder = cache_dir.string();
        ASSERT_TRUE(o.source.open_source(&p, &o.transform));
        const uint64_t before = o.source.bytes_read();
        ASSERT_TRUE(o.source.scan_all({}).from_cache);
        EXPECT_EQ(o.source.get_index_list(kIndexListGroups), first.index_offsets);
        EXPECT_EQ(o.source.get_index_list(kIndexListFrames), first.frame_offsets);
        std::vector<uint8_t> x, y, z;
        o.source.get_g_sensor(x, y, z, nullptr);
        EXPECT_EQ(x, first.g_x);
        EXPECT_EQ(z, first.g_z);
        EXPECT_EQ(o.source.get_gps_track(), first.route);
        const scan_result twice = o.source.scan_all({});
        EXPECT_EQ(twice.frame_offsets, first.frame_offsets);
        EXPECT_EQ(twice.route, first.route);
        EXPECT_EQ(o.source.bytes_read(), before);
    }

    const scan_result off = open_and_scan("", &read);
    EXPECT_FALSE(off.from_cache);
    EXPECT_GE(read, uint64_t(20) << 20);

    // The same size and ends, one G-sensor byte of the first frame changed: the file's time
    // differs, and its scan is made again.
    std::vector<uint8_t> bytes = file_bytes(path);
    const int64_t frame = first.frame_offsets.front() - 4;
    bytes[size_t(frame) + 9] ^= 0x55;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const scan_result changed = open_and_scan(cache_dir.string(), &read);
    ASSERT_EQ(changed.status, scan_status::complete);
    EXPECT_FALSE(changed.from_cache);
    EXPECT_GE(read, uint64_t(20) << 20);
    EXPECT_EQ(changed.g_x.front(), uint8_t(first.g_x.front() ^ 0x55));
    std::filesystem::remove(path);
    std::filesystem::remove_all(cache_dir);
}

}  // namespace
}  // namespace zeb
