// A still that cannot be saved is reported with the system's reason after the usual text.

#include <gtest/gtest.h>

#include <QFile>
#include <cstring>

#include "display/capture_still.h"
#include "fake_playback.h"
#include "platform/dialogs.h"
#include "platform/scripted_dialogs.h"
#include "still_test_support.h"

namespace zeb {
namespace {

// Makes RunCaptureCommand fail on three names the system refuses, then compares the second dialog
// request's text with the strerror wording for the expected errno. The queued file name plays the
// user's choice and a fake source supplies the picture. Dialogs, player and source are built anew
// for each case, so requests do not add up across cases.
TEST(CaptureFailure, TheMessageGivesTheSystemsReason) {
    testing::scratch_folder folder;
    {
        // Leaves an empty plain file behind; using it as a parent folder in the second case yields
        // ENOTDIR.
        QFile file(folder.file(QStringLiteral("a file")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct reason_case {
        const char* what;
        QString chosen;
        int error;
    };
    // The last name has 300 letters plus ".jpg", 304 bytes, over the 255 that common Linux file
    // systems allow.
    const reason_case cases[] = {
        {"no such folder", folder.file(QStringLiteral("no such folder/x.jpg")), ENOENT},
        {"a file where a folder should be", folder.file(QStringLiteral("a file/x.bmp")), ENOTDIR},
        {"a name too long", folder.file(QString(300, u'n') + QStringLiteral(".jpg")), ENAMETOOLONG},
    };
    for (const reason_case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialogs dialogs;
        const ScopedDialogs installed{dialogs};
        testing::fake_playback player(3, 1);
        still_picture picture;
        picture.image = testing::PatternImage(16, 8);
        testing::fake_still_source source(picture);
        dialogs.QueueSaveFileName(c.chosen);
        EXPECT_EQ(RunCaptureCommand(nullptr, player, source, folder.path()).outcome,
                  capture_outcome::failed);
        // Must stop on a wrong count, because the next check reads requests()[1].
        ASSERT_EQ(dialogs.requests().size(), 2u);
        EXPECT_EQ(dialogs.requests()[1].text, QStringLiteral("The picture could not be saved.\n") +
                                                  c.chosen + QStringLiteral(": ") +
                                                  QString::fromUtf8(std::strerror(c.error)));
    }
}

}  // namespace
}  // namespace zeb
