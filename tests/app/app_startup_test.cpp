#include "app/c_vela_eye_player_exe_app.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>

#include "app/c_vela_eye_player_exe_view.h"
#include "app/main_frame.h"
#include "platform/locale.h"

namespace zeb {
namespace {

TEST(AppStartup, ShowsTheFrameWithTheViewAndSetsTheLanguage) {
    QTemporaryDir folder;
    C_vela_eye_player_exe_app app(app_environment{u"Korean"_qs, folder.path(), QSize(1280, 1024)});
    EXPECT_EQ(app.GetMainWnd(), nullptr);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app_language::Current(), &app);
    EXPECT_EQ(app.language(), u"Korean");
    EXPECT_EQ(app.langFile(), QDir(folder.path()).filePath(u"zeb_lang.ini"_qs));
    CMainFrame* frame = app.GetMainWnd();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->geometry(), QRect(128, 128, 1024, 768));
    ASSERT_NE(frame->GetActiveView(), nullptr);
    EXPECT_TRUE(frame->GetActiveView()->isVisible());
}

TEST(AppStartup, SystemEnvironment) {
    const app_environment env = app_environment::FromSystem();
    EXPECT_EQ(env.englishLanguageName, EnglishLanguageName(SystemDefaultLocale()));
    EXPECT_FALSE(env.englishLanguageName.isEmpty());
    EXPECT_TRUE(QFileInfo(env.programFolder).isDir());
    EXPECT_FALSE(env.screenSize.isEmpty());
}

// With ZEB_SCREENSHOT set to a file name, the started program's window is saved there as PNG.
TEST(AppStartup, ScreenshotOnRequest) {
    const char* target = std::getenv("ZEB_SCREENSHOT");
    if (!target || !*target)
        GTEST_SKIP() << "set ZEB_SCREENSHOT=file.png to save the window";
    C_vela_eye_player_exe_app app(app_environment::FromSystem());
    ASSERT_TRUE(app.InitInstance());
    const QImage shot = app.GetMainWnd()->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(1024, 768));
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(target), "PNG"));
}

}  // namespace
}  // namespace zeb
