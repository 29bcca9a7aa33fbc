// The playback controller against a fake player and a fake window: the calls each transport
// command makes, the sliders, the seek, the play list's advance at the end of a file, and the
// backward turn to the previous file with its two holds, driven by hand instead of a timer.

#include "app/playback_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "controls/skin_layout.h"
#include "engine/playback_mode.h"

namespace zeb {
namespace {

using namespace std::chrono_literals;
using calls = std::vector<std::string>;

// Answers what the test sets and writes down every command it is given.
class fake_player : public IPlayer {
  public:
    bool open(source_open_params*, picture_callback, void*, bool) override { return true; }
    void close(bool) override { log.push_back("close"); }
    bool play(int m) override {
        log.push_back("play " + std::to_string(m));
        mode = m;
        return true;
    }
    void set_stream_mask(int) override {}
    void pause() override {
        log.push_back("pause");
        mode = kModeStopped;
    }
    bool is_open() override { return opened; }
    int get_start_time(calendar_time*) override { return 0; }
    packed_stamp get_start_stamp() override { return 0; }
    int get_end_time(calendar_time*) override { return 0; }
    packed_stamp get_end_stamp() override { return 0; }
    int get_current_time(calendar_time*) override { return 0; }
    int64_t get_current_stamp() override { return 0; }
    int64_t get_first_index_offset() override { return first; }
    int64_t get_last_index_offset() override { return last; }
    int64_t get_current_index_offset() override { return current; }
    void seek(int64_t offset, int count) override {
        log.push_back("seek " + std::to_string(offset) + " " + std::to_string(count));
    }
    void set_speed(int code) override { log.push_back("speed " + std::to_string(code)); }
    int get_mode() override { return mode; }
    void set_audio_sync(bool) override {}
    int get_speed() override { return 1; }
    int get_status() override { return 0; }
    int64_t get_file_size() override { return 0; }
    void set_volume(int volume) override { log.push_back("volume " + std::to_string(volume)); }
    void set_mode_value(int value) override { mode = value; }

    calls log;
    int mode = kModeIdle;
    bool opened = true;
    int64_t first = 0, last = 4096, current = 0;
};

class fake_window : public playback_host {
  public:
    int SpeedPosition() const override { return speed; }
    void SetSpeedPosition(int position) override { speed = position; }
    int VolumePosition() const override { return volume; }
    bool CommandEnabled(int id) const override { return id != disabled; }
    void EnableGroupA(bool pauseEnabled) override { pause.push_back(pauseEnabled); }
    shown_picture MainPicture() const override { return picture; }
    bool OpenRecord(const QString& path) override {
        opened.push_back("open " + path.toStdString());
        return path != unplayable;
    }
    void PreviewRecord(const QString& path) override {
        opened.push_back("preview " + path.toStdString());
    }
    void StartHold(std::chrono::milliseconds hold) override { holds.push_back(hold); }
    void StopHold() override { ++stops; }

    int speed = 20;
    int volume = -1875;
    int disabled = 0;
    QString unplayable;
    shown_picture picture{true, 0, 10};
    std::vector<bool> pause;  // EnableGroupA's argument, call by call
    calls opened;
    std::vector<std::chrono::milliseconds> holds;
    int stops = 0;
};

class PlaybackController : public ::testing::Test {
  protected:
    fake_player player;
    fake_window window;
    playback_controller controller{player, window};
};

TEST_F(PlaybackController, TransportCommandsCallThePlayerAndSetTheButtons) {
    struct row {
        const char* name;
        void (playback_controller::*command)();
        calls expected;
        bool pause;
    };
    const row rows[] = {
        {"PLAY", &playback_controller::OnPlay, {"play 3", "volume -1875", "speed 1"}, true},
        {"BACK PLAY", &playback_controller::OnBackPlay, {"play 4", "speed 1"}, true},
        {"PAUSE", &playback_controller::OnPause, {"pause"}, false},
        {"FIRST", &playback_controller::OnFirst, {"pause", "play 6"}, false},
        {"PLAY STEP", &playback_controller::OnPlayStep, {"play 7"}, false},
        {"Back Step", &playback_controller::OnBackStep, {"play 8"}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        player.log.clear();
        window.pause.clear();
        (controller.*r.command)();
        EXPECT_EQ(player.log, r.expected);
        EXPECT_EQ(window.pause, std::vector<bool>{r.pause});
    }
}

TEST_F(PlaybackController, PlaySnapsTheSpeedSliderAndPlaysAtItsLevel) {
    struct row {
        int left;
        int snapped;
        int code;
    };
    for (const row& r : {row{25, 20, 1}, row{3, 0, -4}, row{14, 10, -2}, row{36, 40, 4}}) {
        SCOPED_TRACE(r.left);
        window.speed = r.left;
        player.log.clear();
        controller.OnPlay();
        EXPECT_EQ(window.speed, r.snapped);
        EXPECT_EQ(player.log.back(), "speed " + std::to_string(r.code));
    }
}

TEST_F(PlaybackController, SlidersReachThePlayer) {
    // Dragged to normal speed while playing forward: forward play starts again, the code stays.
    player.mode = kModeForward;
    controller.OnSliderMoving(skin::IDC_SPEED_SLIDER, 22);
    EXPECT_EQ(window.speed, 20);
    EXPECT_EQ(player.log, calls{"play 3"});
    // Elsewhere only the thumb snaps.
    player.log.clear();
    controller.OnSliderMoving(skin::IDC_SPEED_SLIDER, 31);
    EXPECT_EQ(window.speed, 30);
    EXPECT_TRUE(player.log.empty());
    // Released: the level's code, when a file is open.
    window.speed = 14;
    controller.OnSliderReleased(skin::IDC_SPEED_SLIDER, 14);
    EXPECT_EQ(player.log, calls{"speed -2"});
    player.opened = false;
    window.speed = 36;
    controller.OnSliderReleased(skin::IDC_SPEED_SLIDER, 36);
    EXPECT_EQ(window.speed, 40);
    EXPECT_EQ(player.log, calls{"speed -2"}) << "nothing open: no speed";
    // The volume as the slider has it.
    window.volume = -600;
    controller.OnSliderMoving(skin::IDC_VOLUME_SLIDER, -600);
    EXPECT_EQ(player.log.back(), "volume -600");
}

TEST_F(PlaybackController, PositionReleasePlaysAndSeeksToTheFrameOrToTheEnd) {
    controller.SetFrameOffsets({512, 1024, 2048});
    struct row {
        int position;
        const char* seek;
    };
    for (const row& r : {row{1, "seek 1024 3"}, row{3, "seek -1 3"}, row{-1, "seek -1 3"}}) {
        SCOPED_TRACE(r.position);
        player.log.clear();
        controller.OnSliderReleased(skin::IDC_POSITION_SLIDER, r.position);
        EXPECT_EQ(player.log, (calls{"play 3", "volume -1875", "speed 1", r.seek}));
    }
}

TEST_F(PlaybackController, SpaceTogglesBetweenPlayAndPauseAsTheButtonsAllow) {
    controller.PlayPauseKey();
    EXPECT_EQ(player.mode, kModeForward);
    controller.PlayPauseKey();
    EXPECT_EQ(player.mode, kModeStopped);
    player.mode = kModeBackward;
    controller.TogglePlayPause();
    EXPECT_EQ(player.mode, kModeStopped) << "backward play pauses too";
    window.disabled = skin::IDC_PLAY;
    player.log.clear();
    controller.TogglePlayPause();
    EXPECT_TRUE(player.log.empty()) << "PLAY disabled: nothing";
}

TEST_F(PlaybackController, TheEndOfAFileMovesOnThroughThePlayList) {
    controller.SetPlayList({u"a"_qs, u"b"_qs, u"c"_qs}, u"a"_qs);
    controller.SetUse(player_use::playing);
    player.mode = kModeForward;
    player.current = player.last;
    controller.OnVideoShown();
    EXPECT_EQ(controller.currentFile(), u"b");
    EXPECT_EQ(window.opened, (calls{"open b", "preview b", "open b"}));
    EXPECT_EQ(player.mode, kModeForward) << "played";
    // Not at the end, or not playing forward: nothing.
    window.opened.clear();
    player.current = 0;
    controller.OnVideoShown();
    player.current = player.last;
    player.mode = kModeStepForward;
    controller.OnVideoShown();
    EXPECT_TRUE(window.opened.empty());
    // While the next file loads, its reports are not looked at.
    player.mode = kModeForward;
    controller.SetUse(player_use::loading);
    controller.OnVideoShown();
    EXPECT_TRUE(window.opened.empty());
    // A file that cannot be opened ends the list there.
    controller.SetUse(player_use::playing);
    window.unplayable = u"c"_qs;
    controller.OnVideoShown();
    EXPECT_EQ(window.opened, calls{"open c"});
    // The last file: nothing follows.
    window.opened.clear();
    controller.OnVideoShown();
    EXPECT_TRUE(window.opened.empty());
    EXPECT_EQ(controller.currentFile(), u"c");
}

// Backward play at the start of B turns to A: B's first picture is held as long as any backward
// picture, then A is opened at its last group; once that is on show it is held too, and then
// backward play goes on in A.
TEST_F(PlaybackController, BackwardPlayTurnsToThePreviousFileAfterTwoHolds) {
    controller.SetPlayList({u"a"_qs, u"b"_qs}, u"b"_qs);
    controller.SetUse(player_use::playing);
    player.mode = kModeBackward;
    player.current = player.first;
    controller.OnVideoShown();
    EXPECT_EQ(controller.turn(), backward_turn::holding_first_group);
    // Five frame intervals of the 10 fps picture at normal speed.
    EXPECT_EQ(window.holds, std::vector{500ms});
    EXPECT_TRUE(window.opened.empty()) << "nothing opens before the hold has passed";
    controller.OnVideoShown();
    EXPECT_EQ(window.holds.size(), 1u) << "one hold at a time";

    controller.OnBackwardHoldEnded();
    EXPECT_EQ(window.opened, calls{"open a"});
    EXPECT_EQ(controller.currentFile(), u"a");
    EXPECT_EQ(player.mode, kModeLastGroup);
    EXPECT_EQ(controller.turn(), backward_turn::awaiting_last_group);
    // The reader is at the last group before its picture is: the picture decides.
    player.current = player.last;
    window.picture.index_offset = player.first;
    controller.OnVideoShown();
    EXPECT_EQ(window.holds.size(), 1u);
    window.picture.index_offset = player.last;
    window.speed = 30;  // double speed: half the hold
    controller.OnVideoShown();
    EXPECT_EQ(controller.turn(), backward_turn::holding_last_group);
    EXPECT_EQ(window.holds, (std::vector{500ms, 250ms}));

    player.log.clear();
    controller.OnBackwardHoldEnded();
    EXPECT_EQ(player.log, (calls{"play 4", "speed 2"}));
    EXPECT_EQ(controller.turn(), backward_turn::none);
    // At A's start there is nothing before it.
    player.current = player.first;
    controller.OnVideoShown();
    EXPECT_EQ(window.holds.size(), 2u);
}

TEST_F(PlaybackController, ACommandOrTheKeyDuringTheTurnEndsIt) {
    controller.SetPlayList({u"a"_qs, u"b"_qs}, u"b"_qs);
    controller.SetUse(player_use::playing);
    auto reachStart = [&] {
        player.mode = kModeBackward;
        player.current = player.first;
        controller.OnVideoShown();
        ASSERT_EQ(controller.turn(), backward_turn::holding_first_group);
    };
    reachStart();
    const int stops = window.stops;
    controller.EndBackwardTurn();
    EXPECT_GT(window.stops, stops) << "the hold is stopped";
    controller.OnBackwardHoldEnded();  // came anyway
    EXPECT_TRUE(window.opened.empty());
    EXPECT_EQ(controller.currentFile(), u"b");
    // Space during the turn pauses backward play, even where it would otherwise play.
    reachStart();
    controller.PlayPauseKey();
    EXPECT_EQ(controller.turn(), backward_turn::none);
    EXPECT_EQ(player.mode, kModeStopped);
    EXPECT_EQ(window.pause.back(), false);
}

}  // namespace
}  // namespace zeb
