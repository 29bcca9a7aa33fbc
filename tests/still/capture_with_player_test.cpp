// CAPTURE with the real player on a generated recording: after a capture the picture on show and
// the playback are those from before it.

#include <gtest/gtest.h>

#include <mutex>

#include "common/player_fixtures.h"
#include "display/capture_still.h"
#include "fake_playback.h"
#include "platform/dialogs.h"
#include "platform/scripted_dialogs.h"
#include "player/client_site.h"
#include "still_test_support.h"

namespace zeb {
namespace {

using testing::fake_still_source;
using testing::fixture_file;
using testing::make_fixture;
using testing::wait_until;

// Collects the frame numbers drawn into the generated pictures, in the order the player shows
// them, so a test can tell which picture is on show and whether a new one has arrived.
class numbers_shown {
  public:
    // Static so that it can be passed as a plain function pointer; the context is the collector
    // given to open(). The number is read from the first plane before the lock is taken, which
    // keeps the lock short.
    static void callback(const decoded_picture* p, void* context) {
        auto* self = static_cast<numbers_shown*>(context);
        const int n = gen::read_frame_number(p->planes[0], p->y_stride, p->width, p->height);
        std::lock_guard lock(self->m_mutex);
        self->m_numbers.push_back(n);
    }
    size_t count() {
        std::lock_guard lock(m_mutex);
        return m_numbers.size();
    }
    int last() {
        std::lock_guard lock(m_mutex);
        // -1 means that nothing has been shown yet.
        return m_numbers.empty() ? -1 : m_numbers.back();
    }

  private:
    std::mutex m_mutex;  // guards m_numbers (display thread against the test)
    std::vector<int> m_numbers;
};

class CaptureWithPlayer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // One recording serves the whole suite, while each test opens its own player on it. The
        // tests index groups up to 3 and frame 7 of group 2, so a smaller plan would break them.
        s_file = new fixture_file(make_fixture("still.cpd", gen::simple_plan(4, 12, 30)));
    }
    static void TearDownTestSuite() {
        delete s_file;
        s_file = nullptr;
    }
    void SetUp() override {
        params.file_name = s_file->path;
        // The player keeps calling back into shown, which is declared before it and so is
        // destroyed after it.
        ASSERT_TRUE(player.open(&params, &numbers_shown::callback, &shown, false));
    }
    void TearDown() override {
        player.pause();
        player.close(true);
    }
    // A capture whose dialog is cancelled: only the pause and the restore touch the player.
    void Capture() {
        // The picture must not be empty, or the command would end with no_picture before reaching
        // the dialog. It need not come from the recording.
        still_picture picture;
        picture.image = testing::PatternImage(16, 12);
        fake_still_source source(picture);
        dialogs.QueueSaveFileName(std::nullopt);
        player_playback_control control(player);
        EXPECT_EQ(RunCaptureCommand(nullptr, control, source, folder.path()).outcome,
                  capture_outcome::cancelled);
    }
    int first_number(size_t group) { return s_file->manifest.groups[group].frames.front().number; }

    static fixture_file* s_file;
    testing::scratch_folder folder;
    ScriptedDialogs dialogs;
    ScopedDialogs installed{dialogs};
    source_open_params params;
    numbers_shown shown;
    CClientSite player;
};

fixture_file* CaptureWithPlayer::s_file = nullptr;

TEST_F(CaptureWithPlayer, afterFirstAndASeekThePictureStaysAndTheNextStepKeepsItsGroup) {
    ASSERT_TRUE(player.play(kModeFirstGroup));
    // Waiting for the first picture before seeking lets the count tell the two apart: the second
    // one is the result of the seek.
    ASSERT_TRUE(wait_until([&] { return shown.count() >= 1; }));
    // The target is frame 7, inside group 2, yet the picture shown is the group's first, as the
    // assertion below confirms.
    player.seek(s_file->manifest.groups[2].frames[7].frame_offset, 0);
    ASSERT_TRUE(wait_until([&] { return shown.count() >= 2; }));
    ASSERT_EQ(shown.last(), first_number(2));
    const int64_t frame = player.get_current_frame_offset();

    Capture();

    EXPECT_EQ(player.get_mode(), int(kModeStopped));
    EXPECT_EQ(player.get_current_frame_offset(), frame);
    // Replaying "first" would have gone back to picture 0; a step goes on from the group that
    // was on show.
    ASSERT_TRUE(player.play(kModeStepForward));
    ASSERT_TRUE(wait_until([&] { return shown.count() >= 3; }));
    EXPECT_GE(shown.last(), first_number(2));
    // The first numbers of groups 2 and 3 bound the step, lower end included and upper end
    // excluded, so any picture of group 2 passes.
    EXPECT_LT(shown.last(), first_number(3));
}

TEST_F(CaptureWithPlayer, forwardPlayGoesOnAtItsSpeed) {
    ASSERT_TRUE(player.play(kModeForward));
    player.set_speed(2);
    ASSERT_TRUE(wait_until([&] { return shown.count() >= 2; }));

    Capture();

    EXPECT_EQ(player.get_mode(), int(kModeForward));
    EXPECT_EQ(player.get_speed(), 2);
    // Counted after the capture, so pictures shown earlier cannot satisfy the wait; playback has
    // to deliver a new one.
    const size_t after = shown.count();
    EXPECT_TRUE(wait_until([&] { return shown.count() > after; }));
}

}  // namespace
}  // namespace zeb
